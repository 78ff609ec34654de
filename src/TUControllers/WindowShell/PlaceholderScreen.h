#pragma once

#include <QWidget>

class QLabel;

// A detail page whose own subsystem is not part of this build yet: its title over an
// empty page. The storyboard gives it the identifier of the page it stands for.
class PlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, const QString& imageName, QWidget* parent = nullptr);

    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QString m_imageName;
};
