// Completion in the recipients box, one recipient at a time.
#include "sending/recipient_completer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStringList>
#include <QStringListModel>

namespace sending {
namespace {

bool IsEntrySeparator(QChar c) { return c == u',' || c == u'，'; }

// How many choices `text` matches.
int Matches(QCompleter* completer, const QString& text) {
  completer->setCompletionPrefix(text);
  return completer->completionCount();
}

}  // namespace

RecipientCompleter::RecipientCompleter(QLineEdit* edit, const std::vector<std::string>& choices)
    : QObject(edit), edit_(edit) {
  QStringList list;
  for (const std::string& choice : choices) list << QString::fromStdString(choice);
  completer_ = new QCompleter(new QStringListModel(list, this), this);
  completer_->setObjectName(QStringLiteral("recipientCompleter"));
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setFilterMode(Qt::MatchContains);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setMaxVisibleItems(10);
  // Not the box's own completer: that one would complete the whole line, not the last entry.
  completer_->setWidget(edit_);
  connect(edit_, &QLineEdit::textEdited, this, [this] { OnEdited(); });
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& choice) { Insert(choice); });
}

RecipientCompleter::Token RecipientCompleter::CurrentToken() const {
  const QString before = edit_->text().left(edit_->cursorPosition());
  int start = before.size();
  while (start > 0 && !IsEntrySeparator(before[start - 1])) --start;
  while (start < before.size() && before[start].isSpace()) ++start;
  Token token{start, before.mid(start)};
  // An entry of several recipients written with blanks: the last of them.
  const int blank = token.text.lastIndexOf(u' ');
  if (blank >= 0 && Matches(completer_, token.text) == 0) {
    token = Token{start + blank + 1, token.text.mid(blank + 1)};
  }
  return token;
}

void RecipientCompleter::OnEdited() {
  token_ = CurrentToken();
  // A finished entry ("张三 <0101234567>") or nothing typed yet: nothing to offer.
  if (token_.text.isEmpty() || token_.text.contains(u'>') ||
      Matches(completer_, token_.text) == 0) {
    completer_->popup()->hide();
    return;
  }
  completer_->complete();
}

void RecipientCompleter::Insert(const QString& choice) {
  const QString text = edit_->text();
  const int end = edit_->cursorPosition();
  const QString rest = text.mid(end);
  const QString inserted = choice + QStringLiteral(", ");
  edit_->setText(text.left(token_.start) + inserted + rest);
  edit_->setCursorPosition(token_.start + static_cast<int>(inserted.size()));
}

}  // namespace sending
