// Turns the entries of a resource list into resources (type, name, bytes)
// in the layouts of platform/resources/table.h, and writes them out as the
// C++ source of a library's resource table.
#pragma once

#include <string>
#include <vector>

#include "resource_list.h"

namespace vantor_rc {

struct Resource {
    ResourceName type;
    ResourceName name;
    std::vector<unsigned char> data;
};

// Reads the files the entries name; on a fault returns false with `error`
// naming the line and what is wrong. `inputs` receives every file read.
bool BuildResources(const std::vector<ListEntry>& entries, std::vector<Resource>* resources,
                    std::vector<std::string>* inputs, std::string* error);

std::string TableSource(const std::vector<Resource>& resources, const std::string& listPath);

} // namespace vantor_rc
