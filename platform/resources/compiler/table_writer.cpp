#include "table_writer.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "pixel_map.h"
#include "resources/table.h"

namespace vantor_rc {
namespace {

constexpr uint32_t kBitmap = 2, kIcon = 3, kString = 6, kRcData = 10, kGroupIcon = 14;

void Put16(std::vector<unsigned char>* out, uint32_t v) {
    out->push_back(static_cast<unsigned char>(v));
    out->push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>* out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<unsigned char> PictureData(const Picture& picture) {
    std::vector<unsigned char> out;
    out.reserve(8 + picture.pixels.size() * 4);
    Put32(&out, static_cast<uint32_t>(picture.width));
    Put32(&out, static_cast<uint32_t>(picture.height));
    for (uint32_t pixel : picture.pixels)
        Put32(&out, pixel);
    return out;
}

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

ResourceName Numbered(uint32_t id) {
    return ResourceName{id, {}};
}

class Builder {
public:
    Builder(std::vector<Resource>* resources, std::vector<std::string>* inputs, std::string* error)
        : resources_(resources), inputs_(inputs), error_(error) {}

    bool Add(const ListEntry& entry) {
        line_ = entry.line;
        switch (entry.kind) {
        case EntryKind::Icon:
            return Icon(entry);
        case EntryKind::Bitmap:
            return Bitmap(entry);
        case EntryKind::String:
            return String(entry);
        case EntryKind::Image:
            return Bytes(entry, Numbered(kRcData));
        case EntryKind::Data:
            return Bytes(entry, entry.type);
        }
        return false;
    }

    // String blocks are written once every string is known.
    void Finish() {
        std::map<uint32_t, std::vector<unsigned char>> blocks;
        for (const auto& [block, strings] : strings_) {
            std::vector<unsigned char>& data = blocks[block];
            for (uint32_t slot = 0; slot < platform::resources::kStringsPerBlock; ++slot) {
                auto text = strings.find(slot);
                const std::u16string none;
                const std::u16string& s = text == strings.end() ? none : text->second;
                Put16(&data, static_cast<uint32_t>(s.size()));
                for (char16_t c : s)
                    Put16(&data, c);
            }
        }
        for (auto& [block, data] : blocks)
            resources_->push_back({Numbered(kString), Numbered(block), std::move(data)});
    }

private:
    bool Fail(const std::string& what) {
        *error_ = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    bool Claim(const ResourceName& type, const ResourceName& name) {
        if (!used_.insert({type, name}).second)
            return Fail("this name is used twice for the same type");
        return true;
    }

    bool Pictures(const ListEntry& entry, std::vector<Picture>* pictures) {
        std::string text, problem;
        if (!ReadFile(entry.file, &text))
            return Fail("cannot read " + entry.file);
        inputs_->push_back(entry.file);
        if (!ParsePixelMap(text, pictures, &problem))
            return Fail(entry.file + ", " + problem);
        return true;
    }

    bool Icon(const ListEntry& entry) {
        std::vector<Picture> pictures;
        if (!Claim(Numbered(kGroupIcon), entry.name) || !Pictures(entry, &pictures))
            return false;
        std::vector<unsigned char> group;
        Put16(&group, static_cast<uint32_t>(pictures.size()));
        for (const Picture& picture : pictures) {
            const uint32_t id = nextIconId_++;
            if (id > 0xFFFF)
                return Fail("too many icon pictures");
            Put16(&group, static_cast<uint32_t>(picture.width));
            Put16(&group, static_cast<uint32_t>(picture.height));
            Put16(&group, id);
            resources_->push_back({Numbered(kIcon), Numbered(id), PictureData(picture)});
        }
        resources_->push_back({Numbered(kGroupIcon), entry.name, std::move(group)});
        return true;
    }

    bool Bitmap(const ListEntry& entry) {
        std::vector<Picture> pictures;
        if (!Claim(Numbered(kBitmap), entry.name) || !Pictures(entry, &pictures))
            return false;
        resources_->push_back({Numbered(kBitmap), entry.name, PictureData(pictures.front())});
        return true;
    }

    bool String(const ListEntry& entry) {
        const uint32_t block = entry.name.id / platform::resources::kStringsPerBlock + 1;
        const uint32_t slot = entry.name.id % platform::resources::kStringsPerBlock;
        if (!strings_[block].emplace(slot, entry.text).second)
            return Fail("string " + std::to_string(entry.name.id) + " is given twice");
        return true;
    }

    bool Bytes(const ListEntry& entry, const ResourceName& type) {
        std::string bytes;
        if (!Claim(type, entry.name))
            return false;
        if (!ReadFile(entry.file, &bytes))
            return Fail("cannot read " + entry.file);
        inputs_->push_back(entry.file);
        resources_->push_back(
            {type, entry.name, std::vector<unsigned char>(bytes.begin(), bytes.end())});
        return true;
    }

    std::vector<Resource>* resources_;
    std::vector<std::string>* inputs_;
    std::string* error_;
    std::set<std::pair<ResourceName, ResourceName>> used_;
    std::map<uint32_t, std::map<uint32_t, std::u16string>> strings_;
    uint32_t nextIconId_ = 1;
    int line_ = 0;
};

void WriteBytes(std::ostringstream& out, const std::vector<unsigned char>& data) {
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        out << (i % 24 == 0 ? "\n    " : " ") << "0x" << kHex[data[i] >> 4] << kHex[data[i] & 15]
            << ',';
    }
}

void WriteText(std::ostringstream& out, const std::u16string& text) {
    out << '{';
    for (char16_t c : text)
        out << static_cast<unsigned>(c) << ", ";
    out << "0}";
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c >= ' ' && c != '\\' && c != '*')
            out.push_back(c);
    return out;
}

} // namespace

bool BuildResources(const std::vector<ListEntry>& entries, std::vector<Resource>* resources,
                    std::vector<std::string>* inputs, std::string* error) {
    resources->clear();
    Builder builder(resources, inputs, error);
    for (const ListEntry& entry : entries)
        if (!builder.Add(entry))
            return false;
    builder.Finish();
    return true;
}

std::string TableSource(const std::vector<Resource>& resources, const std::string& listPath) {
    std::ostringstream out;
    out << "// Resource table compiled from " << Escaped(listPath) << ". Generated: do not edit.\n"
        << "#include <cstdint>\n\n"
        << platform::resources::kTableSource << "\nnamespace {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        out << "alignas(4) const unsigned char kData" << i << "[] = {";
        WriteBytes(out, r.data);
        out << "\n    0};\n";
        if (r.type.id == 0) {
            out << "const char16_t kType" << i << "[] = ";
            WriteText(out, r.type.name);
            out << ";\n";
        }
        if (r.name.id == 0) {
            out << "const char16_t kName" << i << "[] = ";
            WriteText(out, r.name.name);
            out << ";\n";
        }
    }
    if (!resources.empty()) {
        out << "const VantorResourceEntry kEntries[] = {\n";
        for (size_t i = 0; i < resources.size(); ++i) {
            const Resource& r = resources[i];
            out << "    {" << r.type.id << "u, " << r.name.id << "u, "
                << (r.type.id ? std::string("nullptr") : "kType" + std::to_string(i)) << ", "
                << (r.name.id ? std::string("nullptr") : "kName" + std::to_string(i)) << ", kData"
                << i << ", " << r.data.size() << "u},\n";
        }
        out << "};\n";
    }
    out << "} // namespace\n\n"
        << "extern \"C\" __attribute__((visibility(\"protected\"))) const VantorResourceTable "
        << platform::resources::kTableSymbol << ";\n"
        << "const VantorResourceTable " << platform::resources::kTableSymbol << " = {"
        << platform::resources::kTableMagic << "u, " << platform::resources::kTableVersion << "u, "
        << resources.size() << "u, " << (resources.empty() ? "nullptr" : "kEntries") << "};\n";
    return out.str();
}

} // namespace vantor_rc
