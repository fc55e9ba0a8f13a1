// Answers the cross-check's queries (bindings/tests/cross_check.py) through
// KortabDictionary: one query a line on standard input, one answer a line out.
using System;
using System.IO;
using System.Text;
using Kortab;

static class Answer
{
    static string Line(string[] f)
    {
        try
        {
            switch (f[0])
            {
                case "version":
                    KortabVersion v = KortabDictionary.Version();
                    return Join(0, (int)v.Status, v.Version, v.Checksum, v.TableCount);
                case "info":
                    KortabTableInfo i = KortabDictionary.Info(f[1]);
                    return Join(0, (int)i.Status, i.Description, i.FieldName, i.RowCount, i.MaxRowSize);
                case "row":
                    KortabRow r = KortabDictionary.Row(f[1], int.Parse(f[2]));
                    return Join(0, (int)r.Status, r.Code, r.Key2, r.Key3, r.LabelLength, r.Label);
                case "label":
                    string label = KortabDictionary.Label(f[1], f[2], f[3], f[4]);
                    return Join(0, (int)KortabDictionary.Status(),
                                KortabDictionary.Windows1252.GetByteCount(label), label);
            }
        }
        catch (KortabException e)
        {
            return Join((int)e.Code, (int)e.Status);
        }
        throw new ArgumentException("unknown query " + f[0]);
    }

    static string Join(params object[] fields)
    {
        return string.Join("\t", fields);
    }

    static int Main()
    {
        var utf8 = new UTF8Encoding(false, true);
        var input = new StreamReader(Console.OpenStandardInput(), utf8);
        var output = new StreamWriter(Console.OpenStandardOutput(), utf8) { NewLine = "\n" };
        string line;
        while ((line = input.ReadLine()) != null)
            output.WriteLine(Line(line.Split('\t')));
        output.Flush();
        return 0;
    }
}
