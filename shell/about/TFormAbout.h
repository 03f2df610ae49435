#pragma once
// The About box: a borderless picture with the program's name, version, copyright line and
// authors; any click closes it. Ctrl+Shift+Alt and a double click on the name swap the picture
// for a second one. Both pictures are drawn here at run time.

#include <QDialog>

class QLabel;
class QFrame;
class QPushButton;

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 324;
    static constexpr int kHeight = 210;

    explicit TFormAbout(QWidget* parent = nullptr);

    void FormShow();
    void ImageClick();
    // The name label's mouse-down: the gesture needs Ctrl, Shift and Alt and a double click.
    void LblNameClick(Qt::KeyboardModifiers shift, bool doubleClick);

    QPushButton* OkButton = nullptr;
    QFrame* BackPanel = nullptr;
    QLabel* ImageBack = nullptr;
    QLabel* ImageTesla = nullptr;
    QLabel* LblName = nullptr;
    QLabel* LblVersionNum = nullptr;
    QLabel* LblCopyright = nullptr;
    QLabel* LblAuthors = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The two pictures, 324 x 210: the front one, and the one the gesture shows.
QPixmap DrawAboutPicture();
QPixmap DrawAboutSecondPicture();
