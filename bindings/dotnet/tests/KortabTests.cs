// KortabDictionary against the built library, answering from its built-in
// dictionary (WINDIR names a folder without one). Prints each failure and a
// last line "N passed, N failed"; exits 1 on any failure.
using System;
using System.Linq;
using System.Text;
using Kortab;

static class KortabTests
{
    static int passed, failed;

    static void Check(bool condition, string what)
    {
        if (condition) { passed++; return; }
        failed++;
        Console.WriteLine("FAILED: " + what);
    }

    static void Equal<T>(T expected, T actual, string what)
    {
        Check(Equals(expected, actual), what + ": expected <" + expected + ">, got <" + actual + ">");
    }

    static void Throws<E>(Action call, KortabCode code, KortabCode? status, string what)
        where E : KortabException
    {
        try
        {
            call();
            Check(false, what + ": no exception");
        }
        catch (E e)
        {
            Equal(code, e.Code, what + ": code");
            Equal(status, e.Status, what + ": status");
        }
    }

    static int Main()
    {
        const string version = "Version : 01.07 - 06/11/2001";
        KortabVersion v = KortabDictionary.Version();
        Equal(version, v.Version, "version text");
        Equal(48, v.Checksum.Length, "checksum length");
        Equal(29, v.TableCount, "table count");
        Equal(KortabCode.FileOpen, v.Status, "status without a dictionary file");

        // Windows-1252 decoded explicitly: 11 characters, not the platform's guess.
        Equal("Non définie", KortabDictionary.Label("G102", "99"), "label with é");
        Equal("Assistant ", KortabDictionary.Label("G05", "Da"), "trailing spaces of a label kept");
        Equal(version, KortabDictionary.Label("G999   ", "Version ", "  ", " "), "inputs trimmed");

        KortabRow first = KortabDictionary.Row("G999", 1);
        Equal("Version", first.Code, "row 1 code");
        Equal(28, first.LabelLength, "row 1 label length");
        Equal("Version,Checksum", string.Join(",", KortabDictionary.Rows("G999").Select(r => r.Code)),
              "rows in order");
        Equal(29, KortabDictionary.Tables().Count(), "tables");

        KortabTableInfo info = KortabDictionary.Info("NOM_TABLE");
        Equal("Noms des tables|Nom de la table|29|48",
              string.Join("|", info.Description, info.FieldName, info.RowCount, info.MaxRowSize), "info");

        var builtIn = (KortabCode?)KortabCode.FileOpen;
        Throws<KortabNoTableException>(() => KortabDictionary.Label("g05", "Da"), KortabCode.NoTable, builtIn, "lower-case table");
        Throws<KortabNotFoundException>(() => KortabDictionary.Label("G05", "da"), KortabCode.NotFound, builtIn, "code of another case");
        Throws<KortabNotFoundException>(() => KortabDictionary.Label("G05", ""), KortabCode.NotFound, builtIn, "empty code");
        Throws<KortabNoTableException>(() => KortabDictionary.Info("G77"), KortabCode.NoTable, builtIn, "info of no table");
        Throws<KortabNotFoundException>(() => KortabDictionary.Row("G999", 0), KortabCode.NotFound, builtIn, "row 0");
        Throws<KortabNotFoundException>(() => KortabDictionary.Row("G999", 3), KortabCode.NotFound, builtIn, "row past the end");
        Throws<KortabNoTableException>(() => KortabDictionary.Rows("G77").ToList(), KortabCode.NoTable, builtIn, "rows of no table");

        try
        {
            KortabDictionary.Label("G05", "Ω");
            Check(false, "a character outside Windows-1252 is refused");
        }
        catch (EncoderFallbackException) { passed++; }

        byte[] every = Enumerable.Range(0, 256).Select(b => (byte)b).ToArray();
        Check(every.SequenceEqual(KortabDictionary.Convert(every)), "every byte converted unchanged");
        Equal(32767, KortabDictionary.Convert(new byte[32767]).Length, "longest conversion");
        Throws<KortabNotFoundException>(() => KortabDictionary.Convert(new byte[0]), KortabCode.NotFound, null, "no bytes");
        Throws<KortabException>(() => KortabDictionary.Convert(new byte[32768]), KortabCode.Param, null, "too many bytes");
        Check(every.SequenceEqual(KortabDictionary.Windows1252.GetBytes(KortabDictionary.Windows1252.GetString(every))),
              "Windows-1252 both ways for every byte");

        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
