#pragma once
// The welcome page: title, greeting, picture and the issuing department.
//
// The page is shown at once with its background; its texts get their Song
// and Kai faces (which the first window needs nowhere else) right after its
// first paint, so that the main window is on the screen before those faces
// are opened. Until then the texts and the picture are hidden: never drawn
// in another face, nothing moves when the faces arrive.

#include <QWidget>

class QLabel;

class FrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit FrmMain(QWidget *parent = nullptr);

    // Whether the texts have their faces and are shown with the picture.
    bool isComplete() const { return m_complete; }
    // Puts them in place now (done by itself after the first paint).
    void complete();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_greeting = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_department = nullptr;
    bool m_completionQueued = false;
    bool m_complete = false;
};
