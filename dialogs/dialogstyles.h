// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DIALOGSTYLES_H
#define DIALOGSTYLES_H

#include <QString>

#include <initializer_list>

class QWidget;

// The look that the configuration, start and summary dialogs share. Each dialog applies these
// from its constructor, right after its form is built, so that the forms do not repeat them.

// Dialog windows: pale blue at the bottom edge, fading to white at the top.
inline constexpr char STYLE_DIALOG_BACKDROP[]
    = "background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
      "stop:0 rgba(172, 173, 213, 255), stop:1 rgba(255, 255, 255, 255));";

// Labels and radio buttons. Start and end point coincide, so the gradient draws nothing and
// the backdrop shows through.
inline constexpr char STYLE_CLEAR_LABEL[]
    = "background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:0, "
      "stop:0 rgba(0, 0, 0, 0), stop:1 rgba(255, 255, 255, 255));";

// Push buttons: white text on blue, rounded, with a black rim.
inline constexpr char STYLE_BLUE_BUTTON[] = "background-color: rgb(0, 170, 255);\n"
                                            "color: rgb(255, 255, 255);\n"
                                            "border-radius: 15px;\n"
                                            "border: 2px solid #000000;\n";

// Radio buttons carry STYLE_CLEAR_LABEL, whose gradient also fills the round indicator, so a
// checked button would look like an unchecked one. These rules draw the indicator as a white
// circle with a black dot when checked.
inline constexpr char STYLE_RADIO_INDICATOR[]
    = "QRadioButton::indicator { width: 12px; height: 12px; border: 1px solid #000000; "
      "border-radius: 7px; background-color: #ffffff; }\n"
      "QRadioButton::indicator:checked { background-color: qradialgradient(cx:0.5, cy:0.5, "
      "radius:0.5, fx:0.5, fy:0.5, stop:0 #000000, stop:0.45 #000000, stop:0.55 #ffffff, "
      "stop:1 #ffffff); }";

// A disabled push button would keep STYLE_BLUE_BUTTON's colours and look pressable. This rule
// greys it out: grey fill, grey text and a grey rim.
inline constexpr char STYLE_DISABLED_BUTTON[]
    = "QPushButton:disabled { background-color: rgb(200, 200, 200); color: rgb(128, 128, 128); "
      "border: 2px solid rgb(128, 128, 128); }";

// STYLE_CLEAR_LABEL for a radio button, with a visible indicator.
QString radioButtonStyleSheet();

// STYLE_BLUE_BUTTON for a push button that can be disabled, greyed out while it is.
QString switchableButtonStyleSheet();

// Gives each of the widgets the same style sheet.
void applyStyleSheet(std::initializer_list<QWidget *> widgets, const char *styleSheet);

#endif // DIALOGSTYLES_H
