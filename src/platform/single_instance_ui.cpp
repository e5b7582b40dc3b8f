#include "platform/single_instance_ui.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace platform {
namespace {

constexpr char kMagic[4] = {'V', 'O', 'P', 'N'};     // open the file
constexpr char kAddMagic[4] = {'V', 'A', 'D', 'D'};  // add its pages to the document
constexpr int kHeaderBytes = 8;
constexpr char kTaken = 'K';
// A peer that has not sent its whole message by then is dropped.
constexpr int kStallMs = 5000;

std::string SocketPathFor(const std::string& className, const std::string& title) {
  QByteArray key = QByteArray::fromStdString(className) + '\n' + QByteArray::fromStdString(title);
  QString hash =
      QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  QString name = QStringLiteral("varnel-%1").arg(hash);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    folder = QDir::tempPath();
    name += QStringLiteral("-%1").arg(static_cast<qulonglong>(getuid()));
  }
  return QDir(folder).filePath(name).toStdString();
}

// True when a copy is listening on `path`.
bool SomeoneAnswers(const QString& path) {
  QLocalSocket probe;
  probe.connectToServer(path);
  bool answered = probe.waitForConnected(1000);
  probe.abort();
  return answered;
}

// A path the running copy accepts: absolute, valid UTF-8, no NUL, not too long.
bool AcceptablePath(const QByteArray& utf8) {
  if (utf8.isEmpty() || utf8.size() > SingleInstance::kMaxPathBytes) return false;
  if (utf8.front() != '/' || utf8.contains('\0')) return false;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(utf8);  // decoding happens in this conversion
  Q_UNUSED(text);
  return !decoder.hasError();
}

enum class Frame { Incomplete, Bad, Complete };

// Reads the message collected so far; on Complete `path` holds the accepted path and `add`
// whether it is to be added to the document rather than opened.
Frame ParseFrame(const QByteArray& data, QByteArray& path, bool& add) {
  const qsizetype known = std::min<qsizetype>(data.size(), 4);
  const QByteArrayView start(data.constData(), known);
  add = start == QByteArrayView(kAddMagic, known);
  if (start != QByteArrayView(kMagic, known) && !add) return Frame::Bad;
  if (data.size() < kHeaderBytes) return Frame::Incomplete;
  const quint32 length = qFromBigEndian<quint32>(data.constData() + 4);
  if (length == 0 || length > SingleInstance::kMaxPathBytes) return Frame::Bad;
  if (data.size() < kHeaderBytes + static_cast<qsizetype>(length)) return Frame::Incomplete;
  if (data.size() > kHeaderBytes + static_cast<qsizetype>(length)) return Frame::Bad;
  path = data.mid(kHeaderBytes, length);
  return AcceptablePath(path) ? Frame::Complete : Frame::Bad;
}

void Drop(QLocalSocket* peer) {
  peer->abort();
  peer->deleteLater();
}

}  // namespace

SingleInstance::SingleInstance(const std::string& className, const std::string& title)
    : path_(SocketPathFor(className, title)), handler_(std::make_shared<FileHandler>()) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
}

bool SingleInstance::Claim() {
  if (server_) return true;
  const QString path = QString::fromStdString(path_);
  // Two copies started together must not both find the socket absent and then remove each
  // other's socket: the look and the listen happen under a lock file.
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(3000)) return false;
  if (SomeoneAnswers(path)) return false;
  QLocalServer::removeServer(path);  // a socket left behind by a copy that crashed
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path)) return false;
  server_ = std::move(server);
  AcceptHandOvers();
  return true;
}

void SingleInstance::SetFileHandler(FileHandler handler) { *handler_ = std::move(handler); }

void SingleInstance::AcceptHandOvers() {
  QLocalServer* server = server_.get();
  std::shared_ptr<FileHandler> handler = handler_;
  QObject::connect(server, &QLocalServer::newConnection, server, [server, handler] {
    while (QLocalSocket* peer = server->nextPendingConnection()) {
      // A later copy that only looked (no file) closes at once: nothing happens.
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      QTimer::singleShot(kStallMs, peer, [peer] { Drop(peer); });
      auto data = std::make_shared<QByteArray>();
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, data, handler] {
        // Never more than one whole message plus one byte, which is enough to see it is bad.
        data->append(peer->read(kHeaderBytes + kMaxPathBytes + 1 - data->size()));
        QByteArray path;
        bool add = false;
        switch (ParseFrame(*data, path, add)) {
          case Frame::Incomplete:
            return;
          case Frame::Bad:
            Drop(peer);
            return;
          case Frame::Complete:
            break;
        }
        peer->write(&kTaken, 1);
        peer->flush();
        peer->disconnectFromServer();
        // The handler may open dialogs: it runs from the event loop, after this socket's work.
        QTimer::singleShot(0, [handler, file = path.toStdString(), add] {
          if (*handler) (*handler)(file, add);
        });
      });
    }
  });
}

bool SingleInstance::HandOverFile(const std::string& absolutePath, std::string& error,
                                  bool add) const {
  const QByteArray path = QByteArray::fromStdString(absolutePath);
  if (!AcceptablePath(path)) {
    error = "无法交给正在运行的程序（路径须为不超过 " + std::to_string(kMaxPathBytes) +
            " 字节的 UTF-8 绝对路径）：" + absolutePath;
    return false;
  }
  QByteArray message(add ? kAddMagic : kMagic, 4);
  char length[4];
  qToBigEndian<quint32>(static_cast<quint32>(path.size()), length);
  message.append(length, 4).append(path);

  // The running copy may have only just taken the claim: try for a few seconds.
  QLocalSocket socket;
  QDeadlineTimer deadline(5000);
  for (;;) {
    socket.connectToServer(QString::fromStdString(path_));
    if (socket.waitForConnected(1000)) break;
    socket.abort();
    if (deadline.hasExpired()) {
      error = "找不到正在运行的程序";
      return false;
    }
    QThread::msleep(100);
  }
  socket.write(message);
  // The answer comes from the running copy's event loop, which a long task may hold a while.
  QDeadlineTimer answerDeadline(10000);
  while (socket.bytesToWrite() > 0 && !answerDeadline.hasExpired()) {
    if (!socket.waitForBytesWritten(static_cast<int>(answerDeadline.remainingTime()))) break;
  }
  while (socket.bytesAvailable() < 1 && !answerDeadline.hasExpired() &&
         socket.state() == QLocalSocket::ConnectedState) {
    socket.waitForReadyRead(static_cast<int>(answerDeadline.remainingTime()));
  }
  const bool taken = socket.bytesAvailable() >= 1 && socket.read(1) == QByteArray(1, kTaken);
  socket.abort();
  if (!taken) error = "正在运行的程序没有接收文件";
  return taken;
}

}  // namespace platform
