// The keys that step through the time indices in time, in the Faders and
// Timeline windows.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Spinner.H>

#include "faders/faders_ui.h"
#include "model/model.h"
#include "timeline/point_edit.h"
#include "timeline/timeline_ui.h"
#include "widgets/widgets_ui.h"

namespace {

// The editable field with the keyboard, if any, and whether it takes text
// (not only a number).
const Fl_Input_* EditableField(bool& text) {
  const auto* field = dynamic_cast<const Fl_Input_*>(Fl::focus());
  if (!field || field->readonly()) return nullptr;
  const int type = field->input_type() & FL_INPUT_TYPE;
  text = type != FL_FLOAT_INPUT && type != FL_INT_INPUT;
  return field;
}

// Which step a key asks for: Home, End, Page Up or [, Page Down or ]; false
// for other keys. An editable field keeps Home and End (they move its
// cursor), a text field [ and ] too (names hold them); Page Up and Page
// Down always step.
bool IndexStepOfKey(IndexStep& step) {
  const char* text = Fl::event_text();
  const char ch = text && text[0] && !text[1] ? text[0] : 0;
  bool takes_text = false;
  const bool in_field = EditableField(takes_text) != nullptr;
  switch (Fl::event_key()) {
    case FL_Home:
    case FL_End:
      step = Fl::event_key() == FL_Home ? IndexStep::First : IndexStep::Last;
      return !in_field;
    case FL_Page_Up:
      step = IndexStep::Previous;
      return true;
    case FL_Page_Down:
      step = IndexStep::Next;
      return true;
    default:
      break;
  }
  if (ch != '[' && ch != ']') return false;
  step = ch == '[' ? IndexStep::Previous : IndexStep::Next;
  return !(in_field && takes_text);
}

bool IndexKey(Fl_Window* window) {
  if (window == nullptr || (window != FadersWindow && window != TimelineWindow)) return false;
  if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META | FL_SHIFT)) return false;
  IndexStep step;
  if (!IndexStepOfKey(step)) return false;
  // What the field with the keyboard holds is stored first, as leaving it would.
  CommitFocusedField();
  const int to = StepIndexInTime(SelectedIndex(), step);
  if (to >= 0 && to != SelectedIndex() && TimeIndex) {
    TimeIndex->value(to + 1);
    TimeIndex->do_callback();
  }
  return true;
}

}  // namespace

void InstallIndexKeys() { AddWindowKeyAction(IndexKey); }
