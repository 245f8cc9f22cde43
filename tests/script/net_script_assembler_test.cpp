/*
 * Checks the script assembler at three levels: tokens and numbers, single record lines, and whole
 * texts with function headers. Record lines go through assemble_line, which gives back either ok
 * and the bytes or the error message; the expected bytes come from the sample_game helpers. The
 * whole text shows that a bad line is reported with its number while assembling goes on. Messages
 * are compared word for word, so a new wording in the assembler has to be repeated here.
 */
#include "script/net_script_assembler.hpp"

#include <gtest/gtest.h>

#include "sample_game/script_writer.hpp"

namespace orvane::script {
namespace {

using Bytes = sample::ScriptBytes;
using sample::script_record;

// The record of one line, or its message.
std::string assemble_line(const std::string& line, Bytes* code = nullptr) {
    std::vector<std::uint8_t> out;
    std::string message;
    if (!assemble_record_line(line, out, message)) return message;
    // Filled only on success; after an error the caller's bytes keep their old content.
    if (code) *code = out;
    return "ok";
}

TEST(NetScriptAssembler, HandWrittenFunction) {
    const AssemblyResult r = assemble_net_script("funktion \"Test\" quest=5\nCallFunktion 01:\"Other\"\nende\n");
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.functions.size(), 1u);
    const AssembledFunction& f = r.functions[0];
    EXPECT_EQ(f.name, "Test");
    EXPECT_TRUE(f.has_quest);
    EXPECT_EQ(f.quest, 5);
    // Without region= the value is 0 as well, so only the flag tells this apart from an explicit
    // region=0.
    EXPECT_FALSE(f.has_region);
    EXPECT_EQ(f.region, 0);
    EXPECT_EQ(f.first_line, 1);
    EXPECT_TRUE(f.ok);
    // A 4-byte record head plus the operand of tag, five letters and closing zero byte: 4 + 1 + 5
    // + 1 = 11.
    EXPECT_EQ(f.code.size(), 11u);
    EXPECT_EQ(f.code, script_record(22, sample::operand_text(0x01, "Other")));
}

TEST(NetScriptAssembler, OperandsEncodeAsTheReaderExpects) {
    struct Case {
        const char* line;
        Bytes record;
    };
    // In 0B the number -1234567 announces a variable name, so its neighbour -1234568 is the
    // closest value that must still pass as a plain number. 4294967295 is stored as the same four
    // bytes as -1, and -1 in the 16-bit operand 0A as 65535. Round brackets around a number list
    // change nothing in the bytes. BlockWahl 0x0102 is stored low byte first, as 02 01. The fields
    // of DialogEintrag may come in either order.
    const Case cases[] = {
        {"SetVar 0B:$\"Count\"", script_record(67, sample::operand_variable(0x0B, "Count"))},
        {"setvar 0b:-1234568", script_record(67, sample::operand_i32s(0x0B, {-1234568}))},
        {"SetTimer 48:-1,\"N\"", script_record(56, sample::operand_number_text(0x48, -1, "N"))},
        {"SetTimer 48:-1,\"N\",\"x\" 06",
         script_record(56, sample::concat({sample::operand_number_text(0x48, -1, "N", "x"), {0x06}}))},
        {"AddGold 02:300", script_record(18, sample::operand_i32s(0x02, {300}))},
        {"AddGold 02:4294967295 0A:-1",
         script_record(18, sample::concat({sample::operand_i32s(0x02, {-1}), sample::operand_u16s(0x0A, {65535})}))},
        {"Op200", script_record(200)},
        {"oP0x10 06", script_record(16, {0x06})},
        {"Teleport 0C:@\"Ort\" 0C:(1,2,3) 0C:4,5,6",
         script_record(
             46, sample::concat({sample::operand_position_name(0x0C, "Ort"), sample::operand_i32s(0x0C, {1, 2, 3}),
                                 sample::operand_i32s(0x0C, {4, 5, 6})}))},
        {"IF 1F:$\"V\" 1F:7 9F:$\"W\"",
         script_record(58, sample::concat({sample::operand_variable_ref(0x1F, "V"), sample::operand_i32s(0x1F, {7}),
                                           sample::operand_variable_ref4(0x9F, "W")}))},
        {"Dialog 37:1,\"T\" 37:0 3A:\"a\",\"b\" 6F:-3,\"z\" 01:\"\\\"\\\\\\x41\"",
         script_record(
             31, sample::concat({sample::operand_choice(0x37, 1, "T"), sample::operand_choice(0x37, 0),
                                 sample::operand_texts(0x3A, "a", "b"), sample::operand_number_text(0x6F, -3, "z"),
                                 sample::operand_text(0x01, "\"\\A")}))},
        {"DialogEintrag \"Handeln\" bild=7 fn=3", script_record(40, sample::dialog_entry("Handeln", 3, 7))},
        {"BlockWahl 0x0102", script_record(41, {0x02, 0x01})},
    };
    for (const Case& c : cases) {
        Bytes code;
        EXPECT_EQ(assemble_line(c.line, &code), "ok") << c.line;
        EXPECT_EQ(code, c.record) << c.line;
    }
}

TEST(NetScriptAssembler, RecordLineErrors) {
    // One letter more than a dialog entry name may have.
    const std::string long_name(65, 'n');
    std::string huge = "Text";
    // Two texts make 4 + 2 * (1 + 33000 + 1) = 66008 bytes, over the limit of 65535, though one
    // alone would fit.
    for (int i = 0; i < 2; ++i) huge += " 01:\"" + std::string(33000, 'a') + "\"";
    // Some lines are refused because the reader would take their bytes for something else:
    // -1234567 in 0B and a first number of -2 in 0C announce a name, and a negative number in 48
    // without an expression would swallow the operand after it. Ranges allow signed and unsigned
    // spelling, so 0A takes -32768 to 65535. The marks !abgeschnitten and !Fehler-Tag come from
    // listings of damaged code and must not assemble.
    const std::pair<std::string, std::string> cases[] = {
        {"", "leere Zeile"},
        {"Op70000", "unbekannter Datensatztyp Op70000"},
        {"Tanzen 06", "unbekannter Datensatztyp Tanzen"},
        {"SetVar 0B:-1234567", "Tag 0B: Zahl ist der Wächter für Variablennamen"},
        {"SetVar 0B:@\"x\"", "Tag 0B: Variablenname mit $\"...\""},
        {"SetTimer 48:-1,\"N\" 06",
         "Tag 48: negative Zahl ohne Ausdruck nur als letzter Operand (der Leser nähme den nächsten als Ausdruck)"},
        {"SetTimer 48:5,\"a\",\"b\"", "Tag 48: zweite Zeichenkette nur bei negativer Zahl"},
        {"SetTimer 48:-5,\"a\",\"\"", "Tag 48: zweite Zeichenkette darf nicht leer sein"},
        {"SetTimer 48:5", "Tag 48: erwartet Zahl,\"Name\" oder Zahl,\"Name\",\"Ausdruck\""},
        {"AddGold 28:300", "Wert 300 passt nicht in 0..255"},
        {"AddGold 0A:-32769", "Wert -32769 passt nicht in -32768..65535"},
        {"AddGold 02:0x100000000", "Tag 02: Zahl zu groß: 0x100000000"},
        {"AddGold 02:abc", "Tag 02: Zahl erwartet bei \"abc\""},
        {"AddGold 02:1,", "Tag 02: Wert fehlt nach dem Komma"},
        {"AddGold 02:(1,2", "Tag 02: \")\" erwartet"},
        {"AddGold 02", "Tag 02: Wert fehlt"},
        {"AddGold 02:", "Tag 02: erwartet 1 Zahl(en) und 0 Zeichenkette(n)"},
        {"AddGold 33:(1,2,3)", "Tag 33: erwartet 2 Zahl(en) und 0 Zeichenkette(n)"},
        {"AddGold 06:1", "Tag 06: Marke ohne Wert"},
        {"AddGold FF", "Tag FF: kein gültiger Tag"},
        {"AddGold zz", "Operand \"zz\": erwartet TT oder TT:wert"},
        {"AddGold 0B5", "Operand \"0B5\": erwartet TT oder TT:wert"},
        {"AddGold 0B:5!abgeschnitten", "Tag 0B: Komma erwartet bei \"!abgeschnitten\""},
        {"AddGold 06 !Fehler-Tag",
         "Datensatz mit Markierung !Fehler-Tag (abgeschnitten oder Fehler-Tag) ist nicht übersetzbar"},
        {"Text 01:\"a\",5", "Tag 01: Zahl nach einer Zeichenkette"},
        {"Text 01:\"a\"\"b\"", "Tag 01: Komma erwartet bei \"\"b\"\""},
        {"Text 01:\"a\\qb\"", "Tag 01: unbekanntes Escape \\q"},
        {"Text 01:\"a\\x00\"", "Tag 01: Nullbyte in Zeichenkette"},
        {"Text 01:\"abc", "Tag 01: Zeichenkette nicht geschlossen"},
        {"Text 01:abc", "Tag 01: Zahl erwartet bei \"abc\""},
        {"Text 3A:\"a\"", "Tag 3A: erwartet 0 Zahl(en) und 2 Zeichenkette(n)"},
        {"Text 0B:$\"a\"x", "Tag 0B: Rest hinter dem Namen: x"},
        {"Teleport 0C:$\"P\"", "Tag 0C: Positionsname mit @\"...\""},
        {"Teleport 0C:(-2,1,1)", "Tag 0C: erste Zahl -2 ist der Wächter für Namen"},
        {"IF 1F:@\"x\"", "Tag 1F: Variablenverweis mit $\"...\""},
        {"IF 9F:5", "Tag 9F: Variablenverweis mit $\"...\""},
        {"Dialog 37:1", "Tag 37: Zeichenkette genau dann, wenn die Zahl 1 ist"},
        {"Dialog 37:2,\"x\"", "Tag 37: Zeichenkette genau dann, wenn die Zahl 1 ist"},
        {"Dialog 37:300", "Wert 300 passt nicht in 0..255"},
        {"Dialog 37:(1,2)", "Tag 37: erwartet Zahl oder 1,\"Text\""},
        {"DialogEintrag \"Handeln\" fn=3", "erwartet DialogEintrag \"Name\" fn=<n> bild=<n>"},
        {"DialogEintrag \"" + long_name + "\" fn=3 bild=1",
         "erwartet DialogEintrag \"Name\" fn=<n> bild=<n> (Name höchstens 64 Zeichen)"},
        {"DialogEintrag \"Handeln\" fn=3 fn=4",
         "erwartet DialogEintrag \"Name\" fn=<n> bild=<n> (Name höchstens 64 Zeichen)"},
        {"DialogEintrag \"Hand fn=3 bild=1", "Zeichenkette nicht geschlossen"},
        {"BlockWahl 70000", "Wert 70000 passt nicht in 0..65535"},
        {"BlockWahl x", "Zahl erwartet bei \"x\""},
        {"BlockWahl 5x", "erwartet BlockWahl <n>"},
        {"BlockWahl", "erwartet BlockWahl <n>"},
        {huge, "Datensatz länger als 65.535 Byte"},
    };
    for (const auto& [line, message] : cases) {
        // Only the first 60 bytes are printed, so a failure of the huge line does not flood the
        // output. Messages have no line number at this level; assemble_net_script puts it in
        // front.
        EXPECT_EQ(assemble_line(line), message) << line.substr(0, 60);
    }
}

TEST(NetScriptAssembler, TextStructureAndLineNumbers) {
    const std::string text =
        "\xEF\xBB\xBF  ; comment with a byte order mark before it\n"  // 1
        "Text 06\n"                                                   // 2
        "\n"                                                          // 3
        "// another comment\n"                                        // 4
        "# a note\n"                                                  // 5
        "Funktion \"Eins\" region=4 quest=x\r\n"                      // 6
        "  12  NOP\n"                                                 // 7
        "  Rest 3 Byte\n"                                             // 8
        "End\n"                                                       // 9
        "ende\n"                                                      // 10
        "function quest=1\n"                                          // 11
        "\tAddGold 02:1\n"                                            // 12
        "#7 @0 +4 quest=-1 region=0 \"Zwei\"\n"                       // 13
        "function \"" +
        std::string(64, 'x') +
        "\"\n"                 // 14
        "FUNKTION \"Drei\"\n"  // 15
        "AddGold 28:256\n"     // 16
        "AddGold 02:2\n";      // 17 (left open)
    const AssemblyResult r = assemble_net_script(text);
    const std::vector<std::string> errors = {
        "Zeile 2: Datensatz außerhalb einer Funktion",
        "Zeile 6: unbekannte Angabe quest=x",
        "Zeile 8: Rest-Bytes des Disassemblers sind nicht übersetzbar",
        "Zeile 10: \"ende\" ohne Funktion",
        "Zeile 11: Funktionsname fehlt oder ist länger als 63 Zeichen",
        "Zeile 14: Funktionsname fehlt oder ist länger als 63 Zeichen",
        "Zeile 16: Wert 256 passt nicht in 0..255",
    };
    EXPECT_EQ(r.errors, errors);
    // A function with an error stays in the result with ok false, so callers must look at ok
    // before they use its code.
    ASSERT_EQ(r.functions.size(), 5u);
    const struct {
        const char* name;
        int first_line;
        bool ok;
        std::size_t code;
    } expected[] = {
        {"Eins", 6, false, 4}, {"", 11, false, 9}, {"Zwei", 13, true, 0}, {"", 14, false, 0}, {"Drei", 15, false, 9}};
    EXPECT_EQ(r.functions[3].name, std::string(64, 'x'));  // kept, but the function is refused
    for (std::size_t i = 0; i < 5; ++i) {
        // The entry at index 3 has a blank in place of its 64 letters, which were compared above.
        if (i != 3) {
            EXPECT_EQ(r.functions[i].name, expected[i].name) << i;
        }
        EXPECT_EQ(r.functions[i].first_line, expected[i].first_line) << i;
        EXPECT_EQ(r.functions[i].ok, expected[i].ok) << i;
        EXPECT_EQ(r.functions[i].code.size(), expected[i].code) << i;
    }
    EXPECT_TRUE(r.functions[0].has_region);
    // The region read before the faulty quest=x on the same header is kept.
    EXPECT_EQ(r.functions[0].region, 4);
    EXPECT_FALSE(r.functions[0].has_quest);
    // A quest of -1 counts as given, so the flag and not the value says whether the header had
    // one.
    EXPECT_TRUE(r.functions[2].has_quest);
    EXPECT_EQ(r.functions[2].quest, -1);
}

TEST(NetScriptAssembler, TokensKeepQuotedSpacesAndEscapes) {
    // Spaces inside quotes do not split, and an escaped quote does not end the quoted part. Quotes
    // and backslashes stay in the token, so the escapes are still undecoded after this step.
    EXPECT_EQ(split_tokens(" a\t\"b c\\\" d\"  e "), (std::vector<std::string>{"a", "\"b c\\\" d\"", "e"}));
    std::int64_t n = 0;
    std::size_t used = 0;
    std::string message;
    ASSERT_TRUE(parse_number("-0x7fffffff,", n, used, message));
    EXPECT_EQ(n, -0x7fffffffLL);
    // Counts the characters read, sign and 0x included: 1 + 2 + 8 = 11. The comma is left for the
    // caller.
    EXPECT_EQ(used, 11u);
    ASSERT_TRUE(parse_number("+4294967295", n, used, message));
    EXPECT_EQ(n, 4294967295LL);
    // The limit is on the magnitude: 4294967295 just passes, one more is too large with a minus
    // sign as well.
    EXPECT_FALSE(parse_number("-4294967296", n, used, message));
    EXPECT_EQ(message, "Zahl zu groß: -4294967296");
    // Forty digits exceed even the 64-bit result, so the call has to fail rather than wrap round
    // to a smaller number.
    EXPECT_FALSE(parse_number(std::string(40, '9'), n, used, message));
}

}  // namespace
}  // namespace orvane::script
