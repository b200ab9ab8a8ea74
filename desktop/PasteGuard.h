// Pasting into a box that refuses some characters: Qt would drop the whole paste without a word.
// The guard pastes what the box can hold and says what it left out.
#pragma once

#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace orvanel::desktop {

// What a paste of `text` into the box keeps: the characters its validator takes, as many as
// its room holds; and the notice of what was left out (empty when nothing was).
struct PastePlan {
    QString kept;
    QString notice;
};
PastePlan PlanPaste(const QLineEdit& box, const QString& text);

// Where a window tells the operator what a paste into box left out; told "" after a paste that
// kept everything. Empty: ShowNoteAtBox.
using PasteNotice = std::function<void(QLineEdit& box, const QString& notice)>;

// A note at the box, where the operator looks while pasting; "" hides it.
void ShowNoteAtBox(QLineEdit& box, const QString& notice);

// Guards every paste into the window's line edits (those of combo boxes too): Ctrl+V and
// Shift+Insert, the context menu's "Colar", the middle button and a drop from elsewhere.
void GuardPastes(QWidget* window, PasteNotice tell = {});

}  // namespace orvanel::desktop
