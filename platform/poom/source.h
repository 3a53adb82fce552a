// The contacts source: the vCard file or folder of .vcf files that the
// object model reads, and the parsed contacts it keeps between lookups.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/types.h"
#include "poom/vcard.h"

namespace platform {

// The contacts of a source at one moment, indexed by mobile number. Never
// changes once made, so any number of threads may read it.
class ContactList {
public:
    explicit ContactList(std::vector<Contact> contacts);

    size_t Count() const { return m_contacts.size(); }
    const Contact& At(size_t index) const { return m_contacts[index]; }
    // The first contact whose mobile number is exactly `number`; null for
    // none (and for an empty number).
    const Contact* FindMobile(const std::u16string& number) const;

private:
    std::vector<Contact> m_contacts;
    std::unordered_map<std::u16string, size_t> m_byMobile;
};

// VANTOR_CONTACTS, else $XDG_DATA_HOME/vantor/contacts.vcf, else
// ~/.local/share/vantor/contacts.vcf.
std::string ContactsSourcePath();

// The contacts of the configured source as it is now. Files whose size,
// times and identity have not changed since the last call are not read
// again (and a file written in the last two seconds is read but reparsed
// only if its bytes changed, as its times may not show a second write).
// Null, with `error` set, when the source is missing or cannot be read;
// an unreadable file inside a folder is left out instead.
std::shared_ptr<const ContactList> CurrentContacts(HRESULT& error);

namespace test {
// How many vCard files have been parsed since the process started.
size_t ContactFilesParsed();
} // namespace test

} // namespace platform
