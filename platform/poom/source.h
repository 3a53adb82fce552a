// The address books the object model reads: the files and folders of
// VANTOR_CONTACTS, each read into an index on a thread of their own and
// read again when the system says they changed (inotify), so that a lookup
// is a probe of an index made before and never reads a file.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "poom/contact_index.h"

namespace platform {

// VANTOR_CONTACTS (paths separated by ':'), else
// $XDG_DATA_HOME/vantor/contacts.vcf, else ~/.local/share/vantor/contacts.vcf.
std::vector<std::string> ContactsSourcePaths();

// Starts reading the configured address books, if that has not begun, and
// returns at once.
void OpenContacts();

// The contacts of the configured address books as last read. Waits for the
// first reading of a newly configured source, at most `wait`; while a
// change is being read again, gives the index made before it. Null, with
// `error` set, when no address book can be read or the first reading has
// not ended in time.
std::shared_ptr<const ContactIndex> CurrentContacts(HRESULT& error, std::chrono::milliseconds wait);

namespace test {
// How many vCard files have been parsed since the process started.
size_t ContactFilesParsed();
// How many readings of the address books have been made (each lists them all).
size_t ContactReadings();
} // namespace test

} // namespace platform
