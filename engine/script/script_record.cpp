/*
 * Turns the bytes of one NetScript record into a ScriptRecord: first the header, then the tagged
 * operands one after another up to the record's end. A 256-entry table maps a tag to its operand
 * kind, and the kind decides the byte layout, so the counting pass and the reading pass both
 * switch on it and must move the cursor by the same amounts. Operands are read through a
 * RecordCursor whose end is the end of the record, not of the span; a value that runs past it is
 * marked truncated instead of throwing. An unknown tag ends the decoding, because the size of its
 * operand, and so the start of the next one, is not known.
 */
#include "script/script_record.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace orvane::script {

namespace {

// The index is the opcode, so the order is fixed: entry 40 must stay DialogEintrag and entry 41
// BlockWahl to agree with the constants of the header. Op47 holds a slot open so that the names
// after it keep their numbers. A name added here needs opcode_count raised with it; a count raised
// alone would leave null pointers at the end, and opcode_name would build a string from one.
constexpr const char* opcode_names[opcode_count] = {"Ende",
                                                    "CreateNPC",
                                                    "SetObjState",
                                                    "SetNPCState",
                                                    "SetBaseTrigger",
                                                    "DelBaseTrigger",
                                                    "TalkTo",
                                                    "EquipNPC",
                                                    "CreateObj",
                                                    "StartScript",
                                                    "QuestDone",
                                                    "QuestNotDone",
                                                    "QuestInProgress",
                                                    "QuestNotInProgress",
                                                    "DeleteFunktionBlock",
                                                    "ExitQuest",
                                                    "MoveOver",
                                                    "AddExp",
                                                    "AddGold",
                                                    "AddGems",
                                                    "TriggerQuest",
                                                    "SetUpQuest",
                                                    "CallFunktion",
                                                    "DefPos",
                                                    "GroupIsDead",
                                                    "CheckForQuestPool",
                                                    "Text",
                                                    "MaxOffen",
                                                    "Delay",
                                                    "Rettungsmission",
                                                    "ToDoBloecke",
                                                    "Dialog",
                                                    "Belohnungen",
                                                    "HideTmpToDo",
                                                    "Schatzsuche",
                                                    "FillRegion",
                                                    "AddHandel",
                                                    "SetRG",
                                                    "UnsetRG",
                                                    "TriggerId",
                                                    "DialogEintrag",
                                                    "BlockWahl",
                                                    "BlockEnde",
                                                    "ExitDlg",
                                                    "DelDlg",
                                                    "StartPosition",
                                                    "Teleport",
                                                    "Op47",
                                                    "CreateTrigger",
                                                    "SetTriggerState",
                                                    "TriggerPatch",
                                                    "FillSector",
                                                    "SetHP",
                                                    "QuestBook",
                                                    "LoseQuest",
                                                    "DelNPC",
                                                    "SetTimer",
                                                    "DelTimer",
                                                    "IF",
                                                    "ELSE",
                                                    "SetButton",
                                                    "ChDlgText",
                                                    "NOP",
                                                    "QuestKompassPos",
                                                    "QuestKompassObj",
                                                    "DefNum",
                                                    "ELSEIF",
                                                    "SetVar",
                                                    "SetVarBit",
                                                    "UnsetVarBit",
                                                    "SetFocus",
                                                    "NPC_TalkTo",
                                                    "NPC_Goto",
                                                    "SetGroupState",
                                                    "GroupGoto",
                                                    "IncVar",
                                                    "DecVar",
                                                    "UnTriggerQuest",
                                                    "FillChest",
                                                    "Morph",
                                                    "SetST",
                                                    "SetGS",
                                                    "SetWI",
                                                    "SetRP",
                                                    "SetRM",
                                                    "SetCH",
                                                    "SetIcon",
                                                    "SetQuestInfo",
                                                    "SetAnimMode",
                                                    "SetPlayMode",
                                                    "Wait",
                                                    "PlayAnim",
                                                    "Attack",
                                                    "ActObj",
                                                    "MouseEvent",
                                                    "Popup",
                                                    "ReplaceSpawn",
                                                    "SetMapIcon",
                                                    "SecInfo",
                                                    "Partikel",
                                                    "SpawnValues",
                                                    "Toete_NPC",
                                                    "Begleite",
                                                    "SetCV",
                                                    "PlaySound",
                                                    "RndVar",
                                                    "SetRgnDialog",
                                                    "BalanceSpawnItem",
                                                    "AddPoolPos",
                                                    "GetPoolPos",
                                                    "RenPos",
                                                    "ToBegin",
                                                    "AddPoolRgn",
                                                    "GetPoolRgn",
                                                    "Waffenpool",
                                                    "MakeGroup",
                                                    "RegionChange",
                                                    "ActivateQuest",
                                                    "SetClientVars",
                                                    "GetClientVars",
                                                    "GameEnd",
                                                    "AutoSave",
                                                    "SolveTime",
                                                    "Strafen",
                                                    "RegionFrei",
                                                    "Gewinn",
                                                    "RejectQuest",
                                                    "PlayMusic",
                                                    "PlayJingle",
                                                    "SetScriptSoundControle",
                                                    "Teleporter",
                                                    "GameActive",
                                                    "InfoPlayer",
                                                    "GetPoolPosition",
                                                    "SetCinemaMode",
                                                    "SetOnKill",
                                                    "SetOnCollect",
                                                    "SetDrop",
                                                    "GiveStat",
                                                    "GiveSkill",
                                                    "MachVersteck"};

// One row of the list that kind_table turns into its lookup array: a kind and the tags that share
// its byte layout.
struct KindTags {
    std::uint8_t kind;
    std::vector<std::uint8_t> tags;
};

// The table is built on the first call and kept for the rest of the run; the language makes sure
// that this happens once even when several threads come first together.
const std::array<std::uint8_t, 256>& kind_table() {
    static const std::array<std::uint8_t, 256> table = [] {
        // Rows are written in this order, so a tag put into two rows would take the kind of the
        // later one. A new kind needs a row here and a case in both count_operands and
        // read_script_argument.
        const KindTags kinds[] = {
            {1, {0x06, 0x07, 0x08, 0x0E, 0x0F, 0x10, 0x12, 0x13, 0x14, 0x1A, 0x1B, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2B,
                 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x39, 0x3F, 0x42, 0x43, 0x44, 0x45, 0x46, 0x4C, 0x4E, 0x4F,
                 0x50, 0x51, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x61, 0x62, 0x64, 0x65, 0x66, 0x70, 0x71, 0x72, 0x74, 0x78,
                 0x7B, 0x7C, 0x80, 0x85, 0x8A, 0x8D, 0x8E, 0x91, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9E, 0xA0, 0xA1}},
            {2, {0x28, 0x8B}},
            {3, {0x03, 0x0A, 0x6B, 0x6C, 0x93, 0x9B, 0x9C}},
            {4, {0x84}},
            {5, {0x15}},
            {6,
             {0x02, 0x11, 0x1C, 0x1D, 0x36, 0x3B, 0x53, 0x54, 0x55, 0x56, 0x57, 0x73, 0x75, 0x7E, 0x7F, 0x86, 0x8C,
              0x90}},
            {7, {0x33, 0x34, 0x79, 0x87, 0x88, 0x89}},
            {8, {0x19, 0x20, 0x2A, 0x35, 0x4D}},
            {9, {0x3D}},
            {10, {0x01, 0x05, 0x09, 0x16, 0x1E, 0x29, 0x3E, 0x40, 0x41, 0x47, 0x52, 0x60, 0x63,
                  0x67, 0x68, 0x69, 0x6A, 0x77, 0x7D, 0x81, 0x82, 0x83, 0x8F, 0x95, 0x9D}},
            {11, {0x3A, 0x92}},
            {12, {0x6F, 0x7A}},
            {13, {0x48, 0x49, 0x4A, 0x5D, 0x5E, 0x6D, 0x6E}},
            {14, {0x04, 0x0C, 0x0D, 0x3C}},
            {15, {0x0B, 0x38, 0x5F}},
            {16, {0x37, 0x4B}},
            {17, {0x1F}},
            {18, {0x9F}},
        };
        // Starts out as all zeros, which is what makes a tag missing from the rows, such as 0x00
        // or 0xFF, come out as kind 0, the sign for a tag that does not exist.
        std::array<std::uint8_t, 256> t{};
        for (const KindTags& k : kinds)
            for (std::uint8_t tag : k.tags) t[tag] = k.kind;
        return t;
    }();
    return table;
}

// The comparison comes first because the cursor may stand past the end after a number that did not
// fit. With pos 12 and end 10 the bare subtraction would wrap to a huge unsigned value; this gives
// 0.
std::size_t left_in_record(const RecordCursor& c) { return c.pos < c.end ? c.end - c.pos : 0; }

// A number that does not fit before the end of the record reads as 0 and still moves the
// cursor on, so that the operand loop ends.
template <typename T>
std::int32_t read_number(RecordCursor& c, ScriptArgument& a) {
    std::int32_t value = 0;
    // Measured against the end of the record, not of the span: a number cut off at the end must
    // not borrow its missing bytes from the next record.
    if (left_in_record(c) < sizeof(T)) {
        a.truncated = true;
    } else {
        value = static_cast<std::int32_t>(ByteView(c.data, c.size).read<T>(c.pos));
    }
    // With one byte left, a 4-byte read leaves pos three bytes past end. The other helpers have to
    // cope with such a cursor, and the operand loop takes it as finished.
    c.pos += sizeof(T);
    return value;
}

void put_number(ScriptArgument& a, std::int32_t value) {
    // A number beyond the fourth is dropped. The layouts stay within that: kind 5 reads four u16
    // and kind 9 reads four i32, which fills the array exactly.
    if (a.count < a.ints.size()) a.ints[a.count++] = value;
}

// Takes the bytes up to the next NUL and moves past it; the NUL is not part of the result. A NUL
// right at the cursor gives an empty text that is complete, while no bytes at all gives an empty
// text marked as truncated.
std::string read_string(RecordCursor& c, ScriptArgument& a) {
    const std::size_t start = c.pos;
    const std::size_t end = c.end;
    if (start >= end) {
        a.truncated = true;
        // The cursor may already be past the end after a short number, and it must not be moved
        // back; max keeps it where it is in that case.
        c.pos = std::max(c.pos, end);
        return {};
    }
    // memchr below works on the raw pointer and knows nothing of the span, so the end is checked
    // here. A cursor made by decode_script_record has its end inside the span; this is for cursors
    // set up by other callers.
    if (end > c.size) throw std::out_of_range("ByteView::read außerhalb des Bereichs");
    if (const void* nul = std::memchr(c.data + start, 0, end - start)) {
        // Positions count from the start of the whole span, not from the record or the text, so
        // the NUL's address is turned back into an offset from c.data.
        const std::size_t i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - c.data);
        c.pos = i + 1;
        return std::string(reinterpret_cast<const char*>(c.data + start), i - start);
    }
    // Without a NUL the rest of the record is the text. The bytes are kept and only flagged: a
    // record that ends after "ab" yields "ab" with truncated set.
    a.truncated = true;
    c.pos = end;
    return std::string(reinterpret_cast<const char*>(c.data + start), end - start);
}

// True when the record holds these bytes at the cursor.
bool bytes_follow(const RecordCursor& c, std::initializer_list<std::uint8_t> bytes) {
    // Both limits are needed because c.data is indexed directly: the bytes must lie inside the
    // record and inside the span. pos is compared with size before the subtraction, which would
    // wrap otherwise.
    if (left_in_record(c) < bytes.size() || c.pos > c.size || c.size - c.pos < bytes.size()) return false;
    std::size_t i = c.pos;
    for (std::uint8_t b : bytes)
        if (c.data[i++] != b) return false;
    return true;
}

// Moves the cursor past a NUL-ended text, or to the end of the record.
void skip_string(RecordCursor& c) {
    // Unlike read_string, this does not throw for an end beyond the span but jumps to the end, so
    // that counting cannot fail. The reading pass that follows is the one that reports such a
    // cursor.
    if (c.pos >= c.end || c.end > c.size) {
        c.pos = std::max(c.pos, c.end);
        return;
    }
    const void* nul = std::memchr(c.data + c.pos, 0, c.end - c.pos);
    // Lands exactly where read_string would: one past the NUL, or on the end if there is none. If
    // the two differed, the count would go on from a wrong byte and take text for tags.
    c.pos = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - c.data) + 1 : c.end;
}

// Reads a little-endian i32 at the cursor (0 when it does not fit) and moves past it.
std::int32_t skip_i32(RecordCursor& c) {
    std::int32_t value = 0;
    // The same result as read_number for an i32, without the truncated mark. The value is needed
    // even when only counting, since for some kinds it decides whether a text follows.
    if (left_in_record(c) >= 4) value = static_cast<std::int32_t>(ByteView(c.data, c.size).read<std::int32_t>(c.pos));
    c.pos += 4;
    return value;
}

// How many operands the record holds, read as read_script_argument reads them but without keeping
// anything. Only the size of the operand list depends on it.
std::size_t count_operands(RecordCursor c) {
    // The cursor was passed by value, so walking it to the end here leaves the caller's position
    // untouched.
    std::size_t count = 0;
    while (c.pos < c.end) {
        const std::uint8_t kind = argument_kind(c.data[c.pos++]);
        // The unknown tag itself is not counted, which agrees with decode_script_record: it stops
        // at the same byte without adding an argument.
        if (kind == 0) break;
        ++count;
        switch (kind) {
            case 2:
                c.pos += 1;
                break;
            case 3:
            case 4:
            case 5:
                // One, two or four u16 values: 2 bytes for kind 3, 4 for kind 4, 8 for kind 5.
                c.pos += kind == 3 ? 2 : kind == 4 ? 4 : 8;
                break;
            case 6:
            case 7:
            case 8:
            case 9:
                // Kinds 6 to 9 hold one to four i32 values, so kind minus 5 is their number: kind
                // 6 skips 4 bytes, kind 9 skips 16.
                c.pos += 4u * static_cast<std::size_t>(kind - 5);
                break;
            case 10:
                skip_string(c);
                break;
            case 11:
                skip_string(c);
                skip_string(c);
                break;
            case 12:
                c.pos += 4;
                skip_string(c);
                break;
            case 13: {
                const std::int32_t n = skip_i32(c);
                skip_string(c);
                // Must stay the same test as in read_script_argument, including the look at the
                // next byte, or the two passes part ways from here on.
                if (n < 0 && left_in_record(c) >= 1 && c.pos < c.size && c.data[c.pos] != 0) skip_string(c);
                break;
            }
            case 14:
                // These four bytes are -2 as a little-endian i32. They mean that a text follows;
                // otherwise the operand is three i32 values, 12 bytes.
                if (bytes_follow(c, {0xFE, 0xFF, 0xFF, 0xFF})) {
                    c.pos += 4;
                    skip_string(c);
                } else {
                    c.pos += 12;
                }
                break;
            case 15:
                if (skip_i32(c) == -1234567) skip_string(c);
                break;
            case 16: {
                // The byte is looked at only if the record still has one, but the cursor moves on
                // in either case, as read_number does.
                const bool named = left_in_record(c) >= 1 && c.data[c.pos] == 1;
                c.pos += 1;
                if (named) skip_string(c);
                break;
            }
            case 17:
                // The mark is one byte longer than the i32 it stands in for. A plain number whose
                // four bytes happen to equal the start of the mark is still a number unless 0xFE
                // comes next.
                if (bytes_follow(c, {0x9F, 0xEF, 0xBE, 0xED, 0xFE})) {
                    c.pos += 5;
                    skip_string(c);
                } else {
                    c.pos += 4;
                }
                break;
            case 18:
                c.pos += 4;
                skip_string(c);
                break;
            // Kind 1 ends up here: such an operand is its tag alone and has no bytes to skip.
            default:
                break;
        }
    }
    return count;
}

}  // namespace

// Needs no range check, because the table has an entry for each value a byte can take.
std::uint8_t argument_kind(std::uint8_t tag) { return kind_table()[tag]; }

std::string opcode_name(std::uint32_t opcode) {
    if (opcode < opcode_count) return opcode_names[opcode];
    // Large enough for the longest result: "Op", the ten digits of 4294967295 and the closing NUL
    // make 13 bytes.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "Op%u", opcode);
    return buffer;
}

// Gives the first operand with this tag in record order, or null if there is none. The pointer
// leads into arguments, so it no longer holds once the record is decoded into again or its list
// changes.
const ScriptArgument* ScriptRecord::find_argument(std::uint8_t tag) const {
    for (const ScriptArgument& a : arguments)
        if (a.tag == tag) return &a;
    return nullptr;
}

// Searches from the back, for a tag that occurs more than once and whose last operand counts. Null
// and the life of the pointer are as in find_argument.
const ScriptArgument* ScriptRecord::find_last_argument(std::uint8_t tag) const {
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        if (it->tag == tag) return &*it;
    return nullptr;
}

bool read_record_header(const std::uint8_t* data, std::size_t size, std::size_t offset, std::uint16_t& opcode,
                        std::uint16_t& length) {
    // Asking first whether offset lies beyond size keeps the subtraction from wrapping. With size
    // 10 and offset 8 only 2 bytes are left and the answer is false; opcode and length are then
    // left as they were.
    if (offset > size || size - offset < 4) return false;
    ByteView view(data, size);
    opcode = view.read<std::uint16_t>(offset);
    length = view.read<std::uint16_t>(offset + 2);
    return true;
}

// Decodes into a record that may be used again and again: every field is set anew, while the
// argument list keeps its memory. After a return the flags tell how complete the result is;
// damaged operands do not throw here, only a header that does not fit the span.
void decode_script_record(const std::uint8_t* data, std::size_t size, std::size_t offset, ScriptRecord& record) {
    std::uint16_t opcode = 0;
    std::uint16_t length = 0;
    // The order of the tests matters. Once the header is read, offset is known to lie inside the
    // span and size - offset cannot wrap; and a length of at least 4 is what keeps length - 4u
    // below from wrapping.
    if (!read_record_header(data, size, offset, opcode, length) || length < 4 || size - offset < length) {
        throw std::runtime_error("NetScript: kaputter Datensatzkopf bei " + std::to_string(offset));
    }
    record.opcode = opcode;
    record.length = length;
    record.offset = static_cast<std::uint32_t>(offset);
    record.arguments.clear();
    // The body leaves out the 4 header bytes, so a record of length 10 has a body of 6. An
    // Ende-like record of length 4 has an empty one.
    record.body = ByteView(data + offset + 4, length - 4u);
    record.raw = false;
    record.truncated = false;
    record.bad_tag = false;
    // These two bodies are not tagged operands, and their bytes would be misread as tags. The
    // argument list stays empty, and whoever handles the record has to work from body.
    if (opcode == opcode_dialog_entry || opcode == opcode_block_choice) {
        record.raw = true;
        return;
    }
    // At offset 100 a record of length 12 gives a cursor from 104 to 112, while size stays that of
    // the whole span, since the positions count from its start.
    RecordCursor cursor{data, size, offset + 4, offset + length};
    std::vector<ScriptArgument>& list = record.arguments;
    while (cursor.pos < cursor.end) {
        const std::uint8_t tag = data[cursor.pos++];
        const std::uint8_t kind = argument_kind(tag);
        // The operands read before the unknown tag stay in the list, so a record with bad_tag set
        // can still hold usable arguments.
        if (kind == 0) {
            record.bad_tag = true;
            return;
        }
        if (list.size() == list.capacity()) {
            // The list grows once for all the operands left: grown one by one, a record of 65,000
            // operands would go through a row of ever larger blocks, each fresh memory, and copy
            // itself into each. A record kept from call to call grows at least twofold, and one
            // that holds enough already reads its operands once.
            RecordCursor rest = cursor;
            // The tag in hand has already been taken from the cursor; the copy goes back one byte
            // so that this operand is counted too.
            --rest.pos;
            // A new list facing 5 operands asks for max(0 + 5, 0) = 5 and is not counted again in
            // this record. Used later for a record of 6, it is full at 5 and asks for max(5 + 1,
            // 10) = 10.
            list.reserve(std::max(list.size() + count_operands(rest), 2 * list.capacity()));
        }
        // A fresh argument each time, which read_script_argument relies on. The reference holds
        // for this turn of the loop, since nothing else is added before the next one.
        ScriptArgument& argument = list.emplace_back();
        argument.tag = tag;
        argument.kind = kind;
        read_script_argument(cursor, tag, kind, argument);
        // A truncated operand is the last one of its record: whatever did not fit has left the
        // cursor at or past the end, and the loop stops by itself.
        if (argument.truncated) record.truncated = true;
    }
}

// Expects the cursor just behind the tag byte and an argument in its initial state: numbers are
// added behind count and flags are only ever set, so values of an earlier use would remain.
void read_script_argument(RecordCursor& c, std::uint8_t tag, std::uint8_t kind, ScriptArgument& a) {
    a.tag = tag;
    a.kind = kind;
    switch (kind) {
        case 1:
            break;
        case 2:
            put_number(a, read_number<std::uint8_t>(c, a));
            break;
        case 3:
        case 4:
        case 5: {
            const int n = kind == 3 ? 1 : kind == 4 ? 2 : 4;
            for (int i = 0; i < n; ++i) put_number(a, read_number<std::uint16_t>(c, a));
            break;
        }
        case 6:
        case 7:
        case 8:
        case 9:
            // One i32 for kind 6 up to four for kind 9. Numbers that no longer fit are still
            // entered as 0, so count always shows the full layout.
            for (int i = 0; i < kind - 5; ++i) put_number(a, read_number<std::int32_t>(c, a));
            break;
        case 10:
            a.text = read_string(c, a);
            break;
        case 11:
            a.text = read_string(c, a);
            a.second = read_string(c, a);
            // Set even when the second text is empty or cut off: it tells that the layout has one,
            // not that it holds anything.
            a.has_second = true;
            break;
        case 12:
            put_number(a, read_number<std::int32_t>(c, a));
            a.text = read_string(c, a);
            break;
        case 13: {
            const std::int32_t n = read_number<std::int32_t>(c, a);
            put_number(a, n);
            a.text = read_string(c, a);
            // A second text is read only after a negative number, and only if the next byte is not
            // NUL. So -1, "ab", "cd" gives both texts, while after 3, "ab" the next byte is
            // already the tag of the following operand. c.data is indexed directly, hence the two
            // bounds before it.
            if (n < 0 && left_in_record(c) >= 1 && c.pos < c.size && c.data[c.pos] != 0) {
                a.second = read_string(c, a);
                a.has_second = true;
            }
            break;
        }
        case 14:
            // The mark takes the place of the first number, so three numbers that begin with -2
            // cannot be expressed: they would be read as a name.
            if (bytes_follow(c, {0xFE, 0xFF, 0xFF, 0xFF})) {
                c.pos += 4;
                a.named = true;
                a.text = read_string(c, a);
            } else {
                for (int i = 0; i < 3; ++i) put_number(a, read_number<std::int32_t>(c, a));
            }
            break;
        case 15: {
            const std::int32_t n = read_number<std::int32_t>(c, a);
            // The mark is not stored as a number. In the named form count stays 0 and the value is
            // in text alone.
            if (n == -1234567) {
                a.named = true;
                a.text = read_string(c, a);
            } else {
                put_number(a, n);
            }
            break;
        }
        case 16: {
            const std::int32_t n = read_number<std::uint8_t>(c, a);
            put_number(a, n);
            // Here the leading byte is kept in ints in both forms and named is not set; a text is
            // present only when that byte is 1.
            if (n == 1) a.text = read_string(c, a);
            break;
        }
        case 17:
            // Tested before anything is read, because the number form would take only four of
            // these five bytes and leave the fifth to be read as a tag.
            if (bytes_follow(c, {0x9F, 0xEF, 0xBE, 0xED, 0xFE})) {
                c.pos += 5;
                a.named = true;
                a.text = read_string(c, a);
            } else {
                put_number(a, read_number<std::int32_t>(c, a));
            }
            break;
        case 18:
            // The four bytes are passed over without keeping their value, so the missing-bytes
            // case, which read_number would otherwise notice, is flagged by hand.
            if (left_in_record(c) < 4) a.truncated = true;
            c.pos += 4;
            a.named = true;
            a.text = read_string(c, a);
            break;
        default:
            break;
    }
}

}  // namespace orvane::script
