#pragma once
// The thread-count edit box: of the printable characters typed into it only "0" to "9" and "-"
// are taken; control keys work as usual, and pasted or dropped text is taken as it is.

#include <QLineEdit>

class ThreadCountEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit ThreadCountEdit(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};
