#pragma once
#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QCompleter;
class QLineEdit;

namespace sending {

// Completes each recipient of a recipients box on its own: what is typed after the last comma
// (or, when that matches nothing, after the last blank) is looked up anywhere in the choices
// (a name's first letters, a number's digits), in either case; a picked choice replaces it and
// a ", " follows, ready for the next recipient.
class RecipientCompleter : public QObject {
 public:
  RecipientCompleter(QLineEdit* edit, const std::vector<std::string>& choices);

  QCompleter* Completer() const { return completer_; }
  // The text being completed and where it starts, for the text before the cursor.
  struct Token {
    int start = 0;
    QString text;
  };
  Token CurrentToken() const;

 private:
  void OnEdited();
  void Insert(const QString& choice);

  QLineEdit* edit_;
  QCompleter* completer_;
  Token token_;
};

}  // namespace sending
