// The mode while an item's name is edited in place. The mode holds the name
// editor: a press anywhere commits the name and closes the editor; a press on
// an item then goes on as a press in the normal mode would for a move or an
// extract; a press on empty space stays in this mode, without editor, until
// the release returns to the normal mode. Enter in the editor commits the
// name, the editor closes itself and the window returns to the normal mode
// (message 0x467). Destroying the mode destroys only an editor still open.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class DMNameEdit;

class NameEditMode : public DMMouseMode {
public:
    // edit: the open editor (the mode takes it); window: whose mouse the mode
    // captures (none: the window of the last left press).
    explicit NameEditMode(DMNameEdit* edit, DataMap* window = nullptr);
    ~NameEditMode() override;

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { m_last = point; }
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}

    // The editor while it is open.
    DMNameEdit* GetEdit() const { return m_edit; }

private:
    DMNameEdit* m_edit;
    POINT m_last{0, 0};
};

}  // namespace RADudeda
