/*
 * Supplies the tool bar icons: ProgramIcon asks the desktop theme for a name that matches the kind
 * and falls back to a picture painted here. Kinds without a suitable name always get the painted
 * picture. DrawnProgramIcon paints each kind at four pixel sizes into one QIcon, each pixmap drawn
 * on the same 22-unit grid and scaled to its size.
 */
#include "shell/ProgramIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Ink outlines the shapes; Blue fills markers, figures and the help discs.
const QColor Ink(40, 40, 40);
const QColor Blue(30, 90, 170);

// Draws on a 22 x 22 grid, scaled to the pixmap.
QPixmap draw(ProgramIconKind kind, int size)
{
    // A transparent background leaves only the drawn shapes visible.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Grid units become pixels: at 44 the factor is 2, so point (11,5) lands on (22,10); at 16 it
    // is about 0.73.
    p.scale(size / 22.0, size / 22.0);
    // This 1.2-unit pen outlines every shape unless a case sets another.
    QPen pen(Ink, 1.2);
    p.setPen(pen);
    // A blue disc filling the grid from 2 to 20 without outline, with a bold white letter of 14
    // units centred on it.
    const auto letterInCircle = [&p](const QString &letter) {
        p.setBrush(Blue);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 18, 18));
        QFont f = p.font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 18, 18), Qt::AlignCenter, letter);
    };
    switch (kind) {
    case ProgramIconKind::OpenCompetition: {
        // The folder's tab runs from x 2 to 8, then slopes down to the body's top edge at y 7.
        p.setBrush(QColor(230, 190, 90));
        QPainterPath folder;
        folder.moveTo(2, 5);
        folder.lineTo(8, 5);
        folder.lineTo(10, 7);
        folder.lineTo(20, 7);
        folder.lineTo(20, 18);
        folder.lineTo(2, 18);
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case ProgramIconKind::Entries:
        // An address card with a person on it.
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(2, 4, 18, 14), 2, 2);
        p.setBrush(Blue);
        p.drawEllipse(QRectF(5, 7, 4, 4));
        p.drawRoundedRect(QRectF(4, 11.5, 6, 4), 2, 2);
        p.drawLine(QPointF(12, 8), QPointF(18, 8));
        p.drawLine(QPointF(12, 11), QPointF(18, 11));
        p.drawLine(QPointF(12, 14), QPointF(16, 14));
        break;
    case ProgramIconKind::StartLists:
        // A list with start numbers.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 14, 18));
        // Four rows at y 6, 10, 14 and 18, each a small blue square followed by a line.
        for (int row = 0; row < 4; ++row) {
            const double y = 6 + row * 4;
            p.setBrush(Blue);
            p.drawRect(QRectF(6, y - 1, 2, 2));
            p.drawLine(QPointF(10, y), QPointF(16, y));
        }
        break;
    case ProgramIconKind::Timing:
        // A stopwatch.
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3, 5, 16, 16));
        p.drawLine(QPointF(11, 5), QPointF(11, 2));
        p.drawLine(QPointF(9, 2), QPointF(13, 2));
        // A thicker red hand from the dial's centre (11,13) toward the upper right.
        p.setPen(QPen(QColor(200, 30, 30), 1.6));
        p.drawLine(QPointF(11, 13), QPointF(15, 9));
        break;
    case ProgramIconKind::EvaluateTimes:
        // A calculator.
        p.setBrush(QColor(220, 220, 220));
        p.drawRoundedRect(QRectF(4, 2, 14, 18), 2, 2);
        p.setBrush(QColor(170, 210, 170));
        p.drawRect(QRectF(6, 4, 10, 4));
        p.setBrush(Ink);
        // A 3 by 3 key pad: columns at x 6, 9.6 and 13.2, rows at y 10, 13.2 and 16.4.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(QRectF(6 + c * 3.6, 10 + r * 3.2, 2, 2));
        break;
    case ProgramIconKind::Results: {
        // A podium: first place in the middle.
        const struct
        {
            double x, height;
            QColor color;
            const char *place;
        } steps[] = {{2, 8, QColor(190, 190, 200), "2"}, {8, 12, QColor(230, 190, 40), "1"},
                     {14, 6, QColor(200, 130, 70), "3"}};
        QFont f = p.font();
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        for (const auto &s : steps) {
            const QRectF r(s.x, 20 - s.height, 6, s.height);
            // The pen is reset each time because drawText leaves the painter's state as it was.
            p.setPen(QPen(Ink, 1));
            p.setBrush(s.color);
            p.drawRect(r);
            p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(s.place));
        }
        break;
    }
    // Both help kinds share the question-mark disc.
    case ProgramIconKind::HelpContents:
    case ProgramIconKind::Help: letterInCircle(QStringLiteral("?")); break;
    case ProgramIconKind::About: letterInCircle(QStringLiteral("i")); break;
    case ProgramIconKind::Exit:
        // A door with an arrow leading out.
        p.setBrush(QColor(150, 100, 60));
        p.drawRect(QRectF(3, 2, 9, 18));
        // A thicker arrow from the door's edge out to x 20, with its head made of two lines
        // meeting at (20,11).
        p.setPen(QPen(Ink, 2));
        p.drawLine(QPointF(10, 11), QPointF(20, 11));
        p.drawLine(QPointF(16, 7), QPointF(20, 11));
        p.drawLine(QPointF(16, 15), QPointF(20, 11));
        break;
    case ProgramIconKind::Print:
        // A printer with a sheet.
        p.setBrush(Qt::white);
        // The output sheet is drawn last so it covers the printer's lower part.
        p.drawRect(QRectF(6, 2, 10, 7));
        p.setBrush(QColor(120, 120, 120));
        p.drawRoundedRect(QRectF(2, 8, 18, 8), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 13, 10, 7));
        break;
    }
    return pixmap;
}

// Returns null for kinds whose picture must always be drawn.
const char *themeName(ProgramIconKind kind)
{
    // Only names of the freedesktop icon naming list whose meaning matches.
    switch (kind) {
    case ProgramIconKind::OpenCompetition: return "document-open";
    case ProgramIconKind::Entries: return "x-office-address-book";
    case ProgramIconKind::EvaluateTimes: return "accessories-calculator";
    case ProgramIconKind::HelpContents:
    case ProgramIconKind::Help: return "help-contents";
    case ProgramIconKind::About: return "help-about";
    case ProgramIconKind::Exit: return "application-exit";
    case ProgramIconKind::Print: return "document-print";
    case ProgramIconKind::StartLists:
    case ProgramIconKind::Timing:
    case ProgramIconKind::Results: return nullptr; // the themes have no podium or stopwatch
    }
    // Reached only for a value outside the listed kinds.
    return nullptr;
}

} // namespace

// Four sizes, so Qt can choose the nearest one for each tool bar size.
QIcon DrawnProgramIcon(ProgramIconKind kind)
{
    QIcon icon;
    for (int size : {16, 22, 32, 44})
        icon.addPixmap(draw(kind, size));
    return icon;
}

// The theme icon is used only when the theme really has that name; otherwise the drawn picture.
QIcon ProgramIcon(ProgramIconKind kind)
{
    const char *name = themeName(kind);
    if (name && QIcon::hasThemeIcon(QLatin1String(name)))
        return QIcon::fromTheme(QLatin1String(name));
    return DrawnProgramIcon(kind);
}
