// The mapping of a dialog template onto widgets: dialog units from the dialog font, combo
// boxes one line high, and controls grown until their texts fit (dialog.cpp, platform
// only).
#pragma once

#include <vector>

#include <QRect>
#include <QSize>

class QFontMetrics;
class QString;
class QWidget;
struct DialogControl;
struct DialogTemplate;

// The dialog font's base units as the classic dialog manager measures them: the average
// width of the 52 letters, rounded, and the line height.
struct DialogBaseUnits {
    int nX = 0;
    int nY = 0;
};
DialogBaseUnits MeasureDialogBaseUnits(const QFontMetrics& fm);
// A rectangle in dialog units (x and cx in quarters of nX, y and cy in eighths of nY) in
// pixels.
QRect MapDialogRect(const DialogBaseUnits& u, int x, int y, int cx, int cy);

// One control of a dialog being laid out; rc starts at the template's rectangle.
struct LaidOutControl {
    QWidget* pWidget;
    bool bGroupBox;
    QRect rc;
};

// Grows every control whose text does not fit: into free space to its right (below for
// several lines) where there is room, otherwise by opening a strip through the dialog that
// moves everything behind it and widens what spans it, so no control comes to overlap
// another. Returns the dialog's size after growing.
QSize FitDialogControls(std::vector<LaidOutControl>& controls, QSize sizeDialog,
                        const DialogBaseUnits& u);

// Breaks text into lines no wider than nWidth, at blanks; its own line breaks stay.
QString WrapToWidth(const QString& text, const QFontMetrics& fm, int nWidth);

// The size a control needs to show its text: 0 where it has no text or no such need.
// Several lines are wrapped to the control's width.
QSize TextSizeNeeded(QWidget* pControl, int nWidth);
