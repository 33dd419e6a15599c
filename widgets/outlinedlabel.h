// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef OUTLINEDLABEL_H
#define OUTLINEDLABEL_H

#include <QLabel>

// A label whose text is drawn with a thin dark outline around each glyph, so that light colours
// (yellow or green on white) stay legible. The text's colour is the label's own, as its palette
// or style sheet sets it; everything else is QLabel's.
class OutlinedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit OutlinedLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif // OUTLINEDLABEL_H
