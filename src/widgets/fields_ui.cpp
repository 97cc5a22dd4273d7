// The number and text widgets that every window builds its fields from, and
// the program-wide keyboard routing that lets the program's shortcuts work
// from inside those fields.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "widgets/widgets_ui.h"

namespace {

// The project files write at most three decimals.
constexpr int kFileDecimals = 3;

int FormatShown(char* buffer, double value, double step, int max_decimals) {
  // The toolkit hands over 128 bytes; a float with three decimals needs at
  // most 44.
  const std::string text = ShownNumber(value, StepDecimals(step), max_decimals);
  const std::size_t n = std::min<std::size_t>(text.size(), 127);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Refuses typed text: the status line gives the reason and the value kept,
// e.g. "Level must be between -144 and 12 dB: kept 0.0".
void ReportRefusal(const std::string& reason, double kept, double step, int max_decimals) {
  ReportStatus("%s: kept %s", reason.c_str(),
               ShownNumber(kept, StepDecimals(step), max_decimals).c_str());
}

class NumberField : public Fl_Value_Input {
 public:
  NumberField(int x, int y, int w, int h, const char* label, int max_decimals)
      : Fl_Value_Input(x, y, w, h, label), max_decimals_(max_decimals) {
    // Stored on Enter, on leaving the field and at the end of a drag; the
    // inner text field takes this trigger over from its owner.
    when(FL_WHEN_RELEASE | FL_WHEN_ENTER_KEY);
    input.when(when());
    // Typed text is read by the program's own rules, not the toolkit's
    // (which reads "010" as octal and "0x20" as hexadecimal).
    input.callback(Typed, this);
  }
  int format(char* buffer) override { return FormatShown(buffer, value(), step(), max_decimals_); }
  void rule(const TypedRule& r) {
    rule_ = r;
    has_rule_ = true;
  }

 private:
  void ShowValueText() {
    char buffer[128];
    format(buffer);
    input.value(buffer);
    redraw();
  }
  static void Typed(Fl_Widget*, void* data) {
    auto* f = static_cast<NumberField*>(data);
    double v = 0;
    const std::string refused =
        TypedRefusal(f->input.value(), f->has_rule_ ? &f->rule_ : nullptr, v);
    if (!refused.empty()) {
      f->ShowValueText();  // the field shows the kept value again
      ReportRefusal(refused, f->value(), f->step(), f->max_decimals_);
      return;
    }
    if (v != f->value() || (f->when() & FL_WHEN_NOT_CHANGED)) {
      f->set_value(v);
      f->ShowValueText();
      f->set_changed();
      if (f->when()) f->do_callback();
    } else {
      f->ShowValueText();  // "010" for 10: show it as the number it is
    }
  }

  int max_decimals_;
  TypedRule rule_{};
  bool has_rule_ = false;
};

class ValueSlider : public Fl_Value_Slider {
 public:
  ValueSlider(int x, int y, int w, int h, const char* label, int max_decimals)
      : Fl_Value_Slider(x, y, w, h, label), max_decimals_(max_decimals) {}
  int format(char* buffer) override { return FormatShown(buffer, value(), step(), max_decimals_); }

 private:
  int max_decimals_;
};

class Spinner : public Fl_Spinner {
 public:
  Spinner(int x, int y, int w, int h, const char* label, int max_decimals)
      : Fl_Spinner(x, y, w, h, label), max_decimals_(max_decimals) {
    // The toolkit's spinner is its text field and the up and down arrows,
    // in that order; the arrows get a step that stops at the ends.
    up()->callback(Step, this);
    down()->callback(Step, this);
    text()->callback(Typed, this);
  }
  int max_decimals() const { return max_decimals_; }
  void rule(const TypedRule& r) {
    rule_ = r;
    has_rule_ = true;
  }
  // Up (direction 1) or Down: the arrow's step.
  void StepBy(int direction) { Step(direction > 0 ? up() : down(), this); }

 private:
  // Typed text: refused with its reason when it is no number or lies
  // outside the spinner's range (the toolkit would silently take the end of
  // the range), else stored as typed.
  static void Typed(Fl_Widget*, void* data) {
    auto* s = static_cast<Spinner*>(data);
    TypedRule rule = s->rule_;
    if (!s->has_rule_) {
      rule = {s->label() != nullptr && s->label()[0] != '\0' ? s->label() : "The value",
              s->minimum(), s->maximum(), false, ""};
    }
    rule.whole = rule.whole || s->type() == FL_INT_INPUT;
    double v = 0;
    const std::string refused = TypedRefusal(static_cast<Fl_Input*>(s->text())->value(), &rule, v);
    if (!refused.empty()) {
      ShowSpinnerValue(s, s->value());
      ReportRefusal(refused, s->value(), s->step(), s->max_decimals_);
      return;
    }
    ShowSpinnerValue(s, v);
    s->set_changed();
    s->do_callback();
  }

  // An arrow click, held arrow or Up/Down key: one step on the grid, none
  // at the end the step moves towards.
  static void Step(Fl_Widget* arrow, void* data) {
    auto* s = static_cast<Spinner*>(data);
    // Typing not yet committed counts first, as leaving the field would.
    if (s->text()->changed()) s->text()->do_callback();
    const int direction = arrow == s->up() ? 1 : -1;
    const double before = s->value();
    const double next = StepOnGrid(before, s->step(), direction, s->minimum(), s->maximum());
    if (next == before) return;
    ShowSpinnerValue(s, next);
    s->set_changed();
    s->do_callback();
  }

  Fl_Widget* text() const { return child(0); }
  Fl_Widget* up() const { return child(1); }
  Fl_Widget* down() const { return child(2); }

  int max_decimals_;
  TypedRule rule_{};
  bool has_rule_ = false;
};

class TextField : public Fl_Input {
 public:
  TextField(int x, int y, int w, int h, const char* label) : Fl_Input(x, y, w, h, label) {}
  int handle(int event) override {
    // Pasted and dropped text arrives here; its tabs, line ends and other
    // control characters become blanks before the field takes it.
    if (event == FL_PASTE && Fl::e_text != nullptr && Fl::e_length > 0)
      BlankControlCharacters(Fl::e_text, static_cast<std::size_t>(Fl::e_length));
    return Fl_Input::handle(event);
  }
};

// Ctrl+V in any field asks for the clipboard through this stand-in, which
// hands the text on to the field with its control characters blanked (the
// text part of a number field is the toolkit's own and cannot do it).
class PasteForwarder : public Fl_Widget {
 public:
  PasteForwarder() : Fl_Widget(0, 0, 0, 0) {}
  void draw() override {}
  int handle(int event) override {
    if (event != FL_PASTE || target_ == nullptr) return 0;
    if (Fl::e_text != nullptr && Fl::e_length > 0)
      BlankControlCharacters(Fl::e_text, static_cast<std::size_t>(Fl::e_length));
    return target_->handle(FL_PASTE);
  }
  static void PasteInto(Fl_Widget* field) {
    static PasteForwarder* forwarder = nullptr;
    if (forwarder == nullptr) {
      Fl_Group* building = Fl_Group::current();
      Fl_Group::current(nullptr);  // belongs to no window
      forwarder = new PasteForwarder();
      Fl_Group::current(building);
    }
    forwarder->target_ = field;
    Fl::paste(*forwarder, 1);
  }

 private:
  Fl_Widget* target_ = nullptr;
};

Fl_Input_* FocusedField() { return dynamic_cast<Fl_Input_*>(Fl::focus()); }

// The text of the field that has the keyboard as it stood while it held
// nothing uncommitted. The toolkit's own undo cannot be used for Ctrl+Z in
// a field: its one record outlives a commit (an undo after "-6" was
// committed and a 5 typed brought back the text from before the -6), and a
// second Ctrl+Z swaps the typing back in instead of reaching the project's
// history. Ctrl+Z in a field puts this text back instead.
struct CommittedText {
  const Fl_Input_* field = nullptr;
  std::string text;
} g_committed;

// True when the field holds typing that differs from its committed text.
bool HoldsUncommittedTyping(Fl_Input_* field) {
  if (!field->changed()) {
    g_committed.field = field;
    g_committed.text.assign(field->value(), static_cast<std::size_t>(field->size()));
    return false;
  }
  if (g_committed.field == field &&
      g_committed.text.compare(0, std::string::npos, field->value(),
                               static_cast<std::size_t>(field->size())) == 0) {
    // Back at the committed text: nothing is left to commit, and the next
    // Ctrl+Z belongs to the project again.
    field->clear_changed();
    return false;
  }
  return true;
}

// A shortcut that the window under the keys did not take: the control
// window's shortcuts act from every window, but not past a modal dialog or
// an open menu.
int OfferToControlWindow(Fl_Window* window) {
  if (ControlWindow == nullptr || window == ControlWindow) return 0;
  if (Fl::grab() != nullptr) return 0;
  if (Fl::modal() != nullptr && Fl::modal() != ControlWindow) return 0;
  return ControlWindow->handle(FL_SHORTCUT);
}

// The typing that the last Ctrl+Z in a field took back, for its Ctrl+Y and
// Ctrl+Shift+Z; forgotten when the field loses the keyboard or gets other
// keys.
struct UndoneTyping {
  const Fl_Input_* field = nullptr;
  std::string text;
} g_undone;

// Takes back all typing not yet committed: the field shows its committed
// text again and holds nothing to store.
void RestoreCommittedText(Fl_Input_* field) {
  g_undone.field = field;
  g_undone.text.assign(field->value(), static_cast<std::size_t>(field->size()));
  field->value(g_committed.text.data(), static_cast<int>(g_committed.text.size()));
  field->position(field->size());
  field->clear_changed();
}

// Ctrl+Y or Ctrl+Shift+Z in a field: puts back the typing that Ctrl+Z took
// back there. True when it did.
bool RedoUndoneTyping(Fl_Input_* field) {
  if (g_undone.field != field || field->changed()) return false;
  field->value(g_undone.text.data(), static_cast<int>(g_undone.text.size()));
  field->position(field->size());
  field->set_changed();
  g_undone.field = nullptr;
  return true;
}

bool (*g_space_action)() = nullptr;

// Space as the program's key: not past a modal window or an open menu.
bool TakeSpace(int event) {
  if (event != FL_KEYBOARD || g_space_action == nullptr || Fl::event_key() != ' ') return false;
  if ((Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) != 0) return false;
  if (Fl::grab() != nullptr || Fl::modal() != nullptr) return false;
  // a text field types a blank; a number field cannot hold one
  if (const Fl_Input_* field = FocusedField()) {
    const int type = field->input_type() & FL_INPUT_TYPE;
    if (!field->readonly() && type != FL_FLOAT_INPUT && type != FL_INT_INPUT) return false;
  }
  CommitFocusedField();
  return g_space_action();
}

// A comma typed into a decimal number field: the toolkit's field drops it,
// the program reads it as the decimal point (a comma locale's habit). True
// when it went into the field.
bool TypeDecimalComma(int event, Fl_Input_* field) {
  if (event != FL_KEYBOARD || field == nullptr || field->readonly()) return false;
  if ((field->input_type() & FL_INPUT_TYPE) != FL_FLOAT_INPUT) return false;
  if ((Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) != 0) return false;
  if (Fl::event_length() != 1 || Fl::event_text()[0] != ',') return false;
  field->replace(field->position(), field->mark(), ",", 1);
  return true;
}

std::vector<bool (*)(Fl_Window*)>& WindowKeyActions() {
  static std::vector<bool (*)(Fl_Window*)> actions;
  return actions;
}

bool TakeWindowKey(int event, Fl_Window* window) {
  if (event != FL_KEYBOARD || Fl::grab() != nullptr || Fl::modal() != nullptr) return false;
  for (bool (*action)(Fl_Window*) : WindowKeyActions())
    if (action(window)) return true;
  return false;
}

int RouteEvent(int event, Fl_Window* window) {
  // Whatever reaches a field that holds nothing uncommitted (a click, a
  // middle-button paste) may change it: its committed text is noted first.
  if (TakeSpace(event)) return 1;
  if (TakeWindowKey(event, window)) return 1;
  Fl_Input_* focused = FocusedField();
  if (focused != nullptr && !focused->changed()) HoldsUncommittedTyping(focused);
  if (focused != g_undone.field) g_undone.field = nullptr;
  if (TypeDecimalComma(event, focused)) {
    g_undone.field = nullptr;
    return 1;
  }
  if (event == FL_KEYBOARD) {
    if (Fl_Input_* field = focused) {
      const int state = Fl::event_state();
      const int key = Fl::event_key();
      const bool ctrl = (state & FL_CTRL) != 0;
      const bool shift = (state & FL_SHIFT) != 0;
      // Up and Down in a spinner's text step it, as its arrows do.
      if ((key == FL_Up || key == FL_Down) && !(state & (FL_CTRL | FL_ALT | FL_META))) {
        if (auto* spinner = dynamic_cast<Spinner*>(field->parent())) {
          spinner->StepBy(key == FL_Up ? 1 : -1);
          return 1;
        }
      }
      const bool redo_key =
          ctrl && ((shift && (key == 'z' || key == 'Z')) || (!shift && (key == 'y' || key == 'Y')));
      if (redo_key && RedoUndoneTyping(field)) return 1;
      // Other keys (the modifiers themselves aside) leave nothing to redo.
      if (!redo_key && key != FL_Control_L && key != FL_Control_R && key != FL_Shift_L &&
          key != FL_Shift_R)
        g_undone.field = nullptr;
      const bool uncommitted = HoldsUncommittedTyping(field);
      const FieldKey route =
          ClassifyFieldKey(key, ctrl, shift, field->readonly() != 0, uncommitted);
      if (route == FieldKey::Program) {
        // Commit first, so that Mix or Store sees what the field shows.
        CommitFocusedField();
        Fl::handle(FL_SHORTCUT, window);
        return 1;  // taken or not, nothing goes into the field
      }
      if (ctrl && key >= 0x20 && key <= 0x7e) {
        // The field's own editing key: for the field alone, never a
        // shortcut even when the field has nothing to do with it.
        if ((key == 'v' || key == 'V') && !shift)
          PasteForwarder::PasteInto(field);
        else if ((key == 'z' || key == 'Z') && !shift && g_committed.field == field)
          RestoreCommittedText(field);
        else if (redo_key)
          ;  // nothing undone here to redo (the toolkit would undo instead)
        else
          field->handle(FL_KEYBOARD);
        return 1;
      }
    }
  }
  const int used = Fl::handle_(event, window);
  if (used || event != FL_SHORTCUT) return used;
  return OfferToControlWindow(window);
}

}  // namespace

Fl_Value_Input* NewNumberField(int x, int y, int w, int h, const char* label, int max_decimals) {
  return new NumberField(x, y, w, h, label, std::min(max_decimals, kFileDecimals));
}

Fl_Value_Slider* NewValueSlider(int x, int y, int w, int h, const char* label, int max_decimals) {
  return new ValueSlider(x, y, w, h, label, std::min(max_decimals, kFileDecimals));
}

Fl_Spinner* NewSpinner(int x, int y, int w, int h, const char* label, int max_decimals) {
  return new Spinner(x, y, w, h, label, std::min(max_decimals, kFileDecimals));
}

Fl_Input* NewTextField(int x, int y, int w, int h, const char* label) {
  return new TextField(x, y, w, h, label);
}

void SetTypedRule(Fl_Widget* field, const TypedRule& rule) {
  if (auto* f = dynamic_cast<NumberField*>(field)) f->rule(rule);
  if (auto* s = dynamic_cast<Spinner*>(field)) s->rule(rule);
}

void ShowSpinnerValue(Fl_Spinner* spinner, double value) {
  static const char* const kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f"};
  if (spinner == nullptr) return;
  const int least = std::min(StepDecimals(spinner->step()), kFileDecimals);
  const auto* own = dynamic_cast<const Spinner*>(spinner);
  const int decimals = own ? ShownDecimals(value, least, own->max_decimals()) : least;
  spinner->value(value);
  spinner->format(kFormats[std::max(0, std::min(decimals, kFileDecimals))]);
}

void CommitFocusedField() {
  Fl_Input_* field = FocusedField();
  if (field == nullptr || !field->changed() || field->readonly()) return;
  // Fields that store nothing of their own (trigger "never") stay as they are.
  if ((field->when() & (FL_WHEN_RELEASE | FL_WHEN_ENTER_KEY)) == 0) return;
  field->do_callback();
}

void InstallKeyRouting() { Fl::event_dispatch(RouteEvent); }

void SetSpaceKeyAction(bool (*action)()) { g_space_action = action; }

void AddWindowKeyAction(bool (*action)(Fl_Window* window)) {
  std::vector<bool (*)(Fl_Window*)>& actions = WindowKeyActions();
  if (std::find(actions.begin(), actions.end(), action) == actions.end()) actions.push_back(action);
}
