// Build tool: writes the program's icon at the hicolor sizes.
//   varnel_icon_sizes <large.png> <small.png> <out folder> <size>...
// writes <out folder>/<size>x<size>/apps/varnel.png for each size. Sizes up to the small
// picture's come from the small one (drawn for that size); the others from the large one,
// scaled smoothly, except whole multiples of it, which keep its pixels sharp.
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s large.png small.png out-folder size...\n", argv[0]);
    return 2;
  }
  const QImage large(QString::fromLocal8Bit(argv[1]));
  const QImage small(QString::fromLocal8Bit(argv[2]));
  if (large.isNull() || small.isNull()) {
    std::fprintf(stderr, "%s: cannot read %s or %s\n", argv[0], argv[1], argv[2]);
    return 1;
  }
  const QDir out(QString::fromLocal8Bit(argv[3]));
  for (int i = 4; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
      return 2;
    }
    const QImage& from = size <= small.width() ? small : large;
    const bool sharp = size % from.width() == 0;
    const QImage picture = from.convertToFormat(QImage::Format_ARGB32)
                               .scaled(size, size, Qt::IgnoreAspectRatio,
                                       sharp ? Qt::FastTransformation : Qt::SmoothTransformation);
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    if (!out.mkpath(folder) || !picture.save(out.filePath(folder + "/varnel.png"), "PNG")) {
      std::fprintf(stderr, "%s: cannot write the %d px icon\n", argv[0], size);
      return 1;
    }
  }
  return 0;
}
