#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// What the main window offers every work window: its entry in the window
// list, the main menus, the network check and the area below the tool bar
// where new windows open. Work windows keep the pointer they were made with;
// the object lives as long as the main window.
class IMainFormUtil
{
public:
    virtual ~IMainFormUtil() = default;

    virtual void AddWindow(const QString &caption, QWidget *window) = 0;
    virtual void RemoveWindow(const QString &caption, QWidget *window) = 0;
    virtual void RenameWindow(const QString &caption, QWidget *window) = 0;
    // The network check, then the menu state of the main window.
    virtual void RefreshMainMenus() = 0;
    virtual void CheckNetwork() = 0;
    // Client width of the main window - 5.
    virtual int GetChildAreaWidth() = 0;
    // Client height of the main window - tool bar height - 5.
    virtual int GetChildAreaHeight() = 0;
    // Screen position of the main window's client area just below its tool bar.
    virtual QPoint GetChildOrigin() = 0;
};
