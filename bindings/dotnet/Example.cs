// A program that prints one label, "Non définie" (table G102, code 99), as
// UTF-8 whatever the terminal's settings: mcs Example.cs -r:Kortab.dll
using System;
using System.Text;
using Kortab;

static class Example
{
    static int Main()
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        try
        {
            Console.WriteLine(KortabDictionary.Label("G102", "99"));
            return 0;
        }
        catch (KortabException e)
        {
            Console.Error.WriteLine(e.Message + " (code " + (int)e.Code + ")");
            return 1;
        }
    }
}
