#pragma once

#include <QWidget>

// The about box: a tool window whose title is its whole content.
class AboutWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AboutWindow(QWidget *parent = nullptr);
};
