// Held keys on an X server: by default the server repeats a held key as a release followed by a
// press, and the window can tell the pair from a real release only by looking ahead in its event
// queue. On a loaded host the press may not have arrived yet, and the held key reads as released
// for a frame. Asked for detectable repeat, the server sends the repeated presses alone.
#pragma once

namespace vorlix {

// Asks the X server of the running application for detectable key repeat; does nothing on other
// platforms or servers without the keyboard extension. Returns whether the server agreed.
bool useDetectableKeyRepeat();

}  // namespace vorlix
