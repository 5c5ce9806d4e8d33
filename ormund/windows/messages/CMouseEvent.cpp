/*
 * Fills mouse event records from platform messages and menu choice records from the item chosen.
 */
#include "ormund/windows/messages/CMouseEvent.h"

#include "ormund/windows/messages/CMessage.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

// Milliseconds become seconds here: a record time of 2500 gives 2.5.
CMouseEvent::CMouseEvent(const platform::Msg& record)
    : fPoint{record.pt.x, record.pt.y},
      fModifiers(ReadModifierKeys(true)),
      fTime(static_cast<double>(record.time) / 1000.0) {}

// Without an item the menu is null too.
CMenuChoice::CMenuChoice(CMenuItemBase* item, CModifierKeys modifiers, double time, bool byKey,
                         bool autoRepeat)
    : fItem(item),
      fMenu(item ? item->GetItemMenu() : nullptr),
      fModifiers(modifiers),
      fTime(time),
      fFlags((byKey ? kMenuChoiceByKey : 0) | (autoRepeat ? kMenuChoiceAutoRepeat : 0)) {}

}  // namespace Ormund
