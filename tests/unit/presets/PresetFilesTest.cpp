/*
 * Exercises the free functions that turn preset names into file names, write and read single
 * preset files, and decode stored state text. Each test writes its input into a throwaway
 * temporary folder, either through writeUserPresetFile or as raw text from presetText. It then
 * reads the input back through readUserPresetFile under one of three check sets. Name tests pin
 * the sanitised stem byte for byte, and format tests pin the XML layout, line endings and
 * attribute order. The rest feed malformed, oversized, non-UTF-8 and entity-bearing files, and
 * most of those require that the readers refuse them.
 */
#include <gtest/gtest.h>

#include "plugin/PresetFiles.h"
#include "unit/presets/PresetTestFolder.h"

#include <string>

using namespace quenfold::trell::plugin;

namespace
{
// The plug-in attribute must match this identity letter for letter whenever a check set asks for
// the plug-in to match.
const juce::String identity { "VelmoraChannelStrip" };
// Non-empty state text: writes refuse an empty state, so tests need some bytes here.
const juce::String stateText { "<TrellState schema_version=\"2\"><parameters/></TrellState>" };

// Builds the root attributes in the order a writer puts them, so a case can swap in a wrong
// plug-in, a missing name or a broken state one at a time. An empty name leaves the name attribute
// out entirely, which is how the file-name fallback is reached.
juce::StringPairArray presetAttributes (const juce::String& plugin, const juce::String& name, const juce::String& state)
{
    juce::StringPairArray attributes;
    attributes.set ("plugin", plugin);
    if (name.isNotEmpty())
        attributes.set ("name", name);
    attributes.set ("stateBase64", state);
    // No test here reads this value back; it only makes hand-made files carry the same four
    // attributes as written ones.
    attributes.set ("createdUtc", "2025-01-01T09:30:00.000+01:00");
    return attributes;
}

// Uses the framework's MemoryBlock text form: a byte count, a dot, then the encoded characters.
// That is what stateBase64 holds and decodePresetState parses.
juce::String encoded (const juce::String& text)
{
    return memoryOf (text).toBase64Encoding();
}
} // namespace

// Each case maps a raw name to its exact stem. Outer blanks go; path and drive separators, dots
// and control characters become hyphens; runs of hyphens collapse to one; blank or init-like names
// give the fallback; bare device names get an underscore. For example, "C:\presets\x" first
// becomes "C--presets-x", and then the run collapses to give "C-presets-x". "CONSOLE" and a "COM"
// with no digit pass through unchanged.
TEST (PresetFileNames, SanitisedNamesStayPlainFileNamesInsideTheFolder)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };

    const Case cases[] = {
        { "  My: Preset/1 ", "My- Preset-1" },
        { "a--b", "a-b" },
        { "a---b", "a-b" },
        { "", "User Preset" },
        { "   ", "User Preset" },
        { "-- init --", "User Preset" },
        { "  -- Init --  ", "User Preset" },
        { "///", "-" },
        { "Warm_Bus 2", "Warm_Bus 2" },
        { "..", "-" },
        { "../../evil", "-evil" },
        { "..\\..\\Windows\\evil", "-Windows-evil" },
        { "C:\\presets\\x", "C-presets-x" },
        { "name.qfpreset", "name-qfpreset" },
        { "tab\there", "tab-here" },
        { "CON", "CON_" },
        { "nul", "nul_" },
        { "Com7", "Com7_" },
        { "lpt1", "lpt1_" },
        { "CONSOLE", "CONSOLE" },
        { "COM", "COM" },
    };

    // Both sides are built from UTF-8 so the comparison is about characters, and the streamed name
    // tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ (sanitisePresetFileName (juce::String::fromUTF8 (c.name)), juce::String::fromUTF8 (c.expected))
            << "name '" << c.name << "'";
}

TEST (PresetFileNames, OverlongNamesAreCutToAWritableLength)
{
    // Two hundred five-character words make 1000 bytes, five times the 200-byte cap, so the cut
    // must fall inside a word or on a blank.
    const auto longName = juce::String::repeatedString ("Warm ", 200);
    const auto stem = sanitisePresetFileName (longName);

    EXPECT_LE (stem.getNumBytesAsUTF8(), 200u);
    // The stem must be a prefix of the input, meaning the cut keeps the leading characters, and
    // must carry no blank at either end.
    EXPECT_TRUE (longName.startsWith (stem));
    EXPECT_EQ (stem, stem.trim());

    // Multi-byte characters are never cut in half.
    const auto wide = sanitisePresetFileName (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 300));
    EXPECT_LE (wide.getNumBytesAsUTF8(), 200u);
    // sizeInBytes counts the terminator, so more than one byte means at least one character
    // survived the cut.
    EXPECT_TRUE (wide.toUTF8().sizeInBytes() > 1);
    // Decoding the raw bytes again gives back the same string only if no partial sequence was left
    // at the end.
    EXPECT_EQ (juce::String::fromUTF8 (wide.toRawUTF8()), wide);

    PresetTestFolder folder;
    // A stem at the 200-byte cap, plus the four-byte " 999" counter and the nine-byte extension,
    // makes 213 bytes, so the longest numbered name is still writable.
    EXPECT_TRUE (writeUserPresetFile (folder.file (stem + " 999"), identity, longName, memoryOf (stateText)));
}

// Inputs far longer than the cap show that the result depends only on the leading characters, and
// that the 200-byte cap is measured on the sanitised output rather than the input.
TEST (PresetFileNames, NamesOfAnyLengthGiveTheStemTheirFirstCharactersGive)
{
    const auto repeated = [] (const char* text, int times)
    { return juce::String::repeatedString (juce::String::fromUTF8 (text), times); };

    struct Case
    {
        const char* what;
        juce::String name;
        juce::String expected;
    };

    // In the fourth case, the two slashes collapse into the 200th byte. In the fifth, 500 hyphens
    // count as one, leaving room for 199 x's and no more. In the last, the cut lands just after a
    // blank, which is then trimmed.
    const Case cases[] = {
        { "a long run of separators", "a" + repeated ("/", 100000) + "b", "a-b" },
        { "separators and dashes mixed", repeated ("-/:.", 50000), "-" },
        { "cut at 200 bytes", repeated ("x", 1000000), repeated ("x", 200) },
        { "a separator that just fits", repeated ("x", 199) + "//y", repeated ("x", 199) + "-" },
        { "collapsed runs do not count", repeated ("-", 500) + repeated ("x", 199) + "yz", "-" + repeated ("x", 199) },
        { "a space at the cut is trimmed", repeated ("x", 199) + "  tail", repeated ("x", 199) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sanitisePresetFileName (c.name), c.expected) << c.what;
}

TEST (PresetFileNames, ExtensionIsForcedOnlyWhenMissing)
{
    // withPresetExtension appends the extension to a bare name, keeps a path that already has it,
    // and replaces any other extension.
    const juce::File base ("/presets/Bass");
    EXPECT_EQ (withPresetExtension (base).getFileName(), "Bass.qfpreset");
    EXPECT_EQ (withPresetExtension (juce::File ("/presets/Bass.qfpreset")).getFullPathName(), "/presets/Bass.qfpreset");
    EXPECT_EQ (withPresetExtension (juce::File ("/presets/Bass.xml")).getFileName(), "Bass.qfpreset");
    // Hyphens in the stem read back as spaces.
    EXPECT_EQ (presetNameFromFileName (juce::File ("/p/Warm-Vocal-Chain.qfpreset")), "Warm Vocal Chain");
    // The stamp is year, month, day, a hyphen, then hour, minute and second, each zero-padded from
    // local time as the constructor's last argument asks. juce::Time months count from zero, so
    // month 0 prints as 01.
    EXPECT_EQ (presetFileTimeStamp (juce::Time (2025, 0, 1, 9, 30, 0, 0, true)), "20250101-093000");
}

TEST (PresetFileFormat, WrittenFileIsTheDocumentedXmlWithCrLfLines)
{
    PresetTestFolder folder;
    const auto state = memoryOf (stateText);

    // A target without an extension and a name padded with blanks test both normalisations at
    // once: the file gains the extension and the stored name is trimmed.
    ASSERT_TRUE (writeUserPresetFile (folder.file ("Warm Bus"), identity, "  Warm Bus  ", state));

    const auto file = folder.file ("Warm Bus.qfpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (folder.fileNames(), juce::StringArray ("Warm Bus.qfpreset")) << "no temporary file is left";

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // 0xEF opens the UTF-8 byte order mark; the file must start directly with the XML declaration.
    EXPECT_NE ((uint8_t) bytes[0], 0xef) << "no byte-order mark";
    // Once every CR LF pair is removed, finding no LF left proves that the file has no bare LF
    // anywhere.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "QuenfoldPreset");
    EXPECT_EQ (root->getNumChildElements(), 0);
    // The attribute order is part of the format: plugin, name, stateBase64, createdUtc, with no
    // child elements.
    ASSERT_EQ (root->getNumAttributes(), 4);
    EXPECT_EQ (root->getAttributeName (0), "plugin");
    EXPECT_EQ (root->getAttributeName (1), "name");
    EXPECT_EQ (root->getAttributeName (2), "stateBase64");
    EXPECT_EQ (root->getAttributeName (3), "createdUtc");
    EXPECT_EQ (root->getStringAttribute ("plugin"), identity);
    EXPECT_EQ (root->getStringAttribute ("name"), "Warm Bus");
    EXPECT_EQ (root->getStringAttribute ("stateBase64"), state.toBase64Encoding());

    const auto created = juce::Time::fromISO8601 (root->getStringAttribute ("createdUtc"));
    // createdUtc holds the write time in ISO 8601 form; a minute either way keeps the check stable
    // on a slow machine.
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - created).inSeconds()), 60.0);

    // Read back with default checks, the same file gives the trimmed name and the exact state
    // bytes.
    const auto read = readUserPresetFile (file, identity, {});
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Warm Bus");
    EXPECT_EQ (read->state, state);
}

TEST (PresetFileFormat, WriteRefusesEmptyTargetsAndStatesAndNamesBlankPresets)
{
    PresetTestFolder folder;
    // An empty target file and an empty state are both refused before anything reaches the disk,
    // as the empty listing then confirms.
    EXPECT_FALSE (writeUserPresetFile ({}, identity, "X", memoryOf (stateText)));
    EXPECT_FALSE (writeUserPresetFile (folder.file ("X"), identity, "X", {}));
    EXPECT_TRUE (folder.fileNames().isEmpty());

    // A blank name falls back to the default preset name, and the .xml extension is replaced
    // rather than appended.
    ASSERT_TRUE (writeUserPresetFile (folder.file ("Blank.xml"), identity, "   ", memoryOf (stateText)));
    EXPECT_EQ (folder.fileNames(), juce::StringArray ("Blank.qfpreset"));
    EXPECT_EQ (readUserPresetFile (folder.file ("Blank.qfpreset"), identity, {})->name, "User Preset");

    // A folder that cannot be written to leaves the write failed, not half done.
    EXPECT_FALSE (writeUserPresetFile (folder.file ("missing/sub/X"), identity, "X", memoryOf (stateText)));
}

TEST (PresetFileFormat, RewritingReplacesTheWholeFile)
{
    PresetTestFolder folder;
    const auto file = folder.file ("Bass.qfpreset");
    // A 500-character name written first, then a short one, catches any tail of the old bytes
    // surviving in the file.
    ASSERT_TRUE (
        writeUserPresetFile (file, identity, juce::String::repeatedString ("long ", 100), memoryOf (stateText)));
    ASSERT_TRUE (writeUserPresetFile (file, identity, "short", memoryOf ("x")));

    const auto read = readUserPresetFile (file, identity, {});
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "short");
    EXPECT_EQ (read->state, memoryOf ("x"));
    // Still one file: rewriting in place made no numbered sibling.
    EXPECT_EQ (folder.fileNames().size(), 1);
}

// Three reader modes decide which properties must hold. Load wants the root tag, the exact plug-in
// identity and a decodable state. Duplicate drops the plug-in check, and import drops the state
// check. Each row's expected results follow from which of these the row breaks.
TEST (PresetFileFormat, ReadersCheckTagPluginAndStateAsAsked)
{
    PresetTestFolder folder;
    const auto good = encoded (stateText);

    struct Case
    {
        const char* what;
        juce::String text;
        bool load; // tag, plugin, state
        bool duplicate; // tag, state
        bool import; // tag, plugin
    };

    // The root tag compares without regard to case, but the plug-in attribute compares exactly, so
    // a lower-case identity fails load and import yet still duplicates. The state rows show that
    // stateBase64 must be a count, a dot and data that agree. A missing, negative, too large or
    // overflowing count fails, and so does data cut short. Text that is not a well-formed document
    // fails every mode.
    const Case cases[] = {
        { "a preset of this plug-in", presetText ("QuenfoldPreset", presetAttributes (identity, "A", good)), true, true,
          true },
        { "root tag in other letter case", presetText ("quenfoldpreset", presetAttributes (identity, "A", good)), true,
          true, true },
        { "plug-in name in other letter case",
          presetText ("QuenfoldPreset", presetAttributes ("velmorachannelstrip", "A", good)), false, true, false },
        { "another plug-in's preset", presetText ("QuenfoldPreset", presetAttributes ("OtherPlugin", "A", good)), false,
          true, false },
        { "no plug-in attribute", "<QuenfoldPreset name=\"A\" stateBase64=\"" + good + "\"/>", false, true, false },
        { "other root tag", presetText ("TrellState", presetAttributes (identity, "A", good)), false, false, false },
        { "no state", "<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\"A\"/>", false, false, true },
        { "state without byte count", presetText ("QuenfoldPreset", presetAttributes (identity, "A", "QUJD")), false,
          false, true },
        { "negative byte count", presetText ("QuenfoldPreset", presetAttributes (identity, "A", "-5.QUJD")), false,
          false, true },
        { "byte count beyond any state",
          presetText ("QuenfoldPreset", presetAttributes (identity, "A", "2000000000.QUJD")), false, false, true },
        { "byte count overflowing",
          presetText ("QuenfoldPreset", presetAttributes (identity, "A", "99999999999999999999.QUJD")), false, false,
          true },
        { "truncated state",
          presetText ("QuenfoldPreset", presetAttributes (identity, "A", good.dropLastCharacters (10))), false, false,
          true },
        { "empty text", "", false, false, false },
        { "not XML", "this is not a preset", false, false, false },
        { "unterminated element", "<QuenfoldPreset plugin=\"VelmoraChannelStrip", false, false, false },
    };

    for (const auto& c : cases)
    {
        // Every case overwrites the same file, so one case's text never leaks into the next.
        const auto file = folder.writeText ("case.qfpreset", c.text);
        // Designated initialisers name each flag, so the three modes can be read against the
        // table's columns.
        const UserPresetChecks loadChecks { .pluginMustMatch = true, .decodeState = true };
        const UserPresetChecks duplicateChecks { .pluginMustMatch = false, .decodeState = true };
        const UserPresetChecks importChecks { .pluginMustMatch = true, .decodeState = false };

        EXPECT_EQ (readUserPresetFile (file, identity, loadChecks).has_value(), c.load) << c.what;
        EXPECT_EQ (readUserPresetFile (file, identity, duplicateChecks).has_value(), c.duplicate) << c.what;
        EXPECT_EQ (readUserPresetFile (file, identity, importChecks).has_value(), c.import) << c.what;
    }
}

TEST (PresetFileFormat, NameFallsBackToTheFileNameOnlyWhenTheAttributeIsMissing)
{
    PresetTestFolder folder;
    const auto good = encoded (stateText);

    const auto unnamed = folder.writeText ("Warm-Vocal-Chain.qfpreset",
                                           presetText ("QuenfoldPreset", presetAttributes (identity, {}, good)));
    // Without a name attribute, "Warm-Vocal-Chain" reads as "Warm Vocal Chain". With one, the
    // attribute wins over a different file name, and its escaped ampersand is decoded.
    EXPECT_EQ (readUserPresetFile (unnamed, identity, {})->name, "Warm Vocal Chain");

    const auto named = folder.writeText (
        "Other-Name.qfpreset", presetText ("QuenfoldPreset", presetAttributes (identity, "Lead &amp; Air", good)));
    EXPECT_EQ (readUserPresetFile (named, identity, {})->name, "Lead & Air");
}

// A name of a million characters fits a file within the size limit; the reader keeps the first 256,
// so that no list, bar or file name ever has to handle more.
TEST (PresetFileFormat, NamesAreCappedWhenReadAndWritten)
{
    PresetTestFolder folder;
    const auto good = encoded (stateText);
    // 200,000 repetitions of a five-character word give a one-million-character name.
    const auto longName = juce::String::repeatedString ("Warm ", 200000);
    const auto file =
        folder.writeText ("Long.qfpreset", presetText ("QuenfoldPreset", presetAttributes (identity, longName, good)));
    // The file is under the size limit, so it is the name cap, not the refusal of overlong files,
    // that shortens the name.
    ASSERT_LT (file.getSize(), maxPresetFileBytes);

    const auto read = readUserPresetFile (file, identity, {});
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->name.length(), maxPresetNameLength);
    EXPECT_TRUE (longName.startsWith (read->name));
    EXPECT_EQ (read->state, memoryOf (stateText));

    // The stem depends only on the first 200 bytes, so the capped name and the full name sanitise
    // to the same stem.
    EXPECT_EQ (sanitisePresetFileName (longName), sanitisePresetFileName (read->name));

    ASSERT_TRUE (writeUserPresetFile (folder.file ("Written"), identity, longName, memoryOf (stateText)));
    // The writer caps the name as well, so the file holds at most 256 name characters plus a small
    // state, well under a kilobyte.
    EXPECT_LT (folder.file ("Written.qfpreset").getSize(), 1024);
    // 256 is 51 five-character words plus one more letter, so this cut ends on a letter and
    // trimEnd changes nothing; the trim matters only when a cut ends on blanks.
    EXPECT_EQ (readUserPresetFile (folder.file ("Written.qfpreset"), identity, {})->name,
               longName.substring (0, 256).trimEnd());
}

TEST (PresetFileFormat, HostileFilesAreRefusedWithoutHarm)
{
    PresetTestFolder folder;
    const auto good = encoded (stateText);

    // Nesting far deeper than any stack could follow, after a valid root.
    const auto nested =
        folder.writeText ("nested.qfpreset", "<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\"N\" stateBase64=\""
                                                 + good + "\">" + juce::String::repeatedString ("<a>", 1000000));
    // A million unclosed tags follow a complete root start tag, and the read still succeeds with
    // the root's name.
    const auto read = readUserPresetFile (nested, identity, {});
    ASSERT_TRUE (read.has_value()) << "only the root's attributes count";
    EXPECT_EQ (read->name, "N");

    // An oversized file is not even parsed.
    juce::String huge = presetText ("QuenfoldPreset", presetAttributes (identity, "H", good));
    // Each padding comment is 16 characters, so (limit / 16 + 1) of them alone exceed the limit by
    // at least one byte.
    huge << juce::String::repeatedString ("<!-- padding -->", (int) (maxPresetFileBytes / 16) + 1);
    EXPECT_FALSE (readUserPresetFile (folder.writeText ("huge.qfpreset", huge), identity, {}).has_value());

    // Document types and entities: the parser would expand them without limit. None is read, for
    // any reader, while a name that merely spells one out is an ordinary name.
    for (const auto& [what, text] : hostileEntityPresets (good))
    {
        const auto file = folder.writeText ("entity.qfpreset", text);
        // Every entity text is tried under all three check sets; the positional form gives
        // pluginMustMatch first, then decodeState.
        for (const auto checks :
             { UserPresetChecks { true, true }, UserPresetChecks { false, true }, UserPresetChecks { true, false } })
            EXPECT_FALSE (readUserPresetFile (file, identity, checks).has_value()) << what;
    }

    // A declaration in any letter case, even where the parser would skip it, refuses the file.
    const auto inComment = folder.writeText ("comment.qfpreset",
                                             "<!-- <!eNtItY a \"b\"> --><QuenfoldPreset plugin=\"VelmoraChannelStrip\" "
                                             "name=\"C\" stateBase64=\""
                                                 + good + "\"/>");
    EXPECT_FALSE (readUserPresetFile (inComment, identity, {}).has_value());

    const auto spelled = folder.file ("spelled.qfpreset");
    // A name that spells out a declaration is stored as attribute text and reads back unchanged,
    // so such characters are refused only as markup, not as part of a name.
    ASSERT_TRUE (writeUserPresetFile (spelled, identity, "<!DOCTYPE x [<!ENTITY a \"b\">]>", memoryOf (stateText)));
    const auto spelledRead = readUserPresetFile (spelled, identity, {});
    ASSERT_TRUE (spelledRead.has_value());
    EXPECT_EQ (spelledRead->name, "<!DOCTYPE x [<!ENTITY a \"b\">]>");

    // Binary junk.
    juce::MemoryBlock junk;
    // A fixed seed makes the 4096 junk bytes the same on every run.
    juce::Random random (7);
    for (int i = 0; i < 4096; ++i)
    {
        const auto b = (char) random.nextInt (256);
        junk.append (&b, 1);
    }
    folder.file ("junk.qfpreset").replaceWithData (junk.getData(), junk.getSize());
    EXPECT_FALSE (readUserPresetFile (folder.file ("junk.qfpreset"), identity, {}).has_value());

    // A folder or a missing file.
    folder.file ("dir.qfpreset").createDirectory();
    EXPECT_FALSE (readUserPresetFile (folder.file ("dir.qfpreset"), identity, {}).has_value());
    EXPECT_FALSE (readUserPresetFile (folder.file ("missing.qfpreset"), identity, {}).has_value());
}

// Preset files are UTF-8. Other bytes are refused before any string is made of them: the
// framework takes some of them for UTF-8 (a Latin-1 "é" before two plain characters, a lead byte
// before a plain one) and its strings then step past their end. A byte order mark is skipped.
TEST (PresetFileFormat, TextThatIsNotUtf8IsRefused)
{
    PresetTestFolder folder;
    // Writes a valid preset, then swaps the NAME placeholder for raw bytes at the byte level, so
    // no framework string holds the malformed text before the reader sees it. With byteOrderMark
    // set, the three order-mark bytes go in front.
    const auto withName = [&folder] (const std::string& nameBytes, bool byteOrderMark)
    {
        const auto text = presetText ("QuenfoldPreset", presetAttributes (identity, "NAME", encoded (stateText)));
        auto bytes = text.toStdString();
        bytes.replace (bytes.find ("NAME"), 4, nameBytes);
        if (byteOrderMark)
            bytes.insert (0, "\xef\xbb\xbf");
        const auto file = folder.file ("case.qfpreset");
        file.replaceWithData (bytes.data(), bytes.size());
        return readUserPresetFile (file, identity, {});
    };

    // Every malformed sequence is refused both with and without a byte order mark, so a leading
    // mark changes nothing about the check.
    for (const auto& malformed :
         { std::string ("Caf\xe9 Bright"), std::string ("Lead\xdd") + "A", std::string ("On\xc3"),
           std::string ("\xdd\xdd\xdd"), std::string ("\xed\xa0\x80"), std::string ("\xc0\xaf") })
        for (const auto byteOrderMark : { false, true })
            EXPECT_FALSE (withName (malformed, byteOrderMark).has_value()) << testing::PrintToString (malformed);

    for (const auto byteOrderMark : { false, true })
    {
        // A well-formed multi-byte name reads back intact in both layouts, so the mark is skipped
        // rather than refused.
        const auto read = withName ("Caf\xc3\xa9 \xe2\x9c\x93", byteOrderMark);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->name, juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x9c\x93"));
    }
}

TEST (PresetStateText, DecodesWhatTheFrameworkEncodesAndRefusesImpossibleCounts)
{
    // Sizes 0 to 5 and two larger ones, each seeded by its own size so every run draws the same
    // bytes, must round-trip through the framework's encoding; an empty block included.
    for (const auto size : { 0, 1, 2, 3, 4, 5, 100, 4097 })
    {
        juce::MemoryBlock state;
        juce::Random random (size);
        for (int i = 0; i < size; ++i)
        {
            const auto b = (char) random.nextInt (256);
            state.append (&b, 1);
        }

        const auto decoded = decodePresetState (state.toBase64Encoding());
        ASSERT_TRUE (decoded.has_value()) << size;
        EXPECT_EQ (*decoded, state) << size;
    }

    // Each text lacks a plain decimal count before the dot or gives a count the data cannot fill.
    // Signs, blanks and exponents are refused. "4.AB" claims four bytes from two characters that
    // hold one. 12345678901 is past the 32-bit int range.
    for (const auto* text :
         { "", ".", "abc", "-1.A", "+3.ABCD", " 3.ABCD", "3 .ABCD", "1e3.AB", "4.AB", "1048577.A", "12345678901.A" })
        EXPECT_FALSE (decodePresetState (text).has_value()) << "'" << text << "'";
}
