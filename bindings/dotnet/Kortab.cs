// The card system's reference tables for .NET programs, through the kortab
// native library (kortab.dll on Windows, libkortab.so.1 on Linux).
//
// The native exports take Windows-1252 bytes and write into buffers of the
// caller's: this binding hands them byte arrays of its own (a writable copy of
// every input, 521 bytes for every text output) and converts with the
// Windows-1252 encoding itself, never with the platform's ANSI code page,
// which on Linux is UTF-8 and on Windows depends on the machine.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

[assembly: AssemblyTitle("Kortab")]
[assembly: AssemblyDescription("The card system's reference tables, through the kortab library")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: AssemblyFileVersion("1.0.0.0")]
[assembly: AssemblyInformationalVersion("1.0.0")]

namespace Kortab
{
    /// <summary>The library's return codes. FileOpen, Read, Checksum and LineTooLong
    /// come only as a source status: why the built-in dictionary answers.</summary>
    public enum KortabCode : ushort
    {
        Ok = 0,
        FileOpen = 2,
        Read = 6,
        NoTable = 12,
        Memory = 14,
        Param = 15,
        Checksum = 18,
        LineTooLong = 20,
        NotFound = 255,
    }

    /// <summary>A query that did not answer: <see cref="Code"/> is the library's
    /// return code, <see cref="Status"/> the source status it reported (null when
    /// it wrote none).</summary>
    public class KortabException : Exception
    {
        public KortabException(KortabCode code, KortabCode? status, string message) : base(message)
        {
            Code = code;
            Status = status;
        }

        public KortabCode Code { get; private set; }
        public KortabCode? Status { get; private set; }
    }

    /// <summary>No table of that name (names are compared with case).</summary>
    public class KortabNoTableException : KortabException
    {
        public KortabNoTableException(KortabCode? status, string message)
            : base(KortabCode.NoTable, status, message) { }
    }

    /// <summary>No such row, a row number out of range, or an empty input.</summary>
    public class KortabNotFoundException : KortabException
    {
        public KortabNotFoundException(KortabCode? status, string message)
            : base(KortabCode.NotFound, status, message) { }
    }

    /// <summary>The dictionary's version and checksum texts (rows of G999), its number
    /// of tables, and the source status: Ok for the dictionary file, else why the
    /// built-in dictionary answers.</summary>
    public sealed class KortabVersion
    {
        public string Version { get; internal set; }
        public string Checksum { get; internal set; }
        public int TableCount { get; internal set; }
        public KortabCode Status { get; internal set; }
    }

    /// <summary>A table's description (NOM_TABLE), field name (NOM_CHAMP), number of
    /// rows and largest row in bytes.</summary>
    public sealed class KortabTableInfo
    {
        public string Description { get; internal set; }
        public string FieldName { get; internal set; }
        public int RowCount { get; internal set; }
        public int MaxRowSize { get; internal set; }
        public KortabCode Status { get; internal set; }
    }

    /// <summary>One row of a table; its label keeps its trailing spaces, and
    /// LabelLength is the label's length in bytes as the library gives it.</summary>
    public sealed class KortabRow
    {
        public string Code { get; internal set; }
        public string Key2 { get; internal set; }
        public string Key3 { get; internal set; }
        public string Label { get; internal set; }
        public int LabelLength { get; internal set; }
        public KortabCode Status { get; internal set; }
    }

    /// <summary>The five exports as the library declares them in kortab.h. On Linux,
    /// Mono maps "kortab" to libkortab.so.1 through Kortab.dll.config, and .NET finds
    /// runtimes/linux-x64/native/libkortab.so in the NuGet package.</summary>
    internal static class NativeMethods
    {
        private const string Library = "kortab";

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern ushort KORTAB_VersionTables(out ushort status, byte[] version,
            byte[] checksum, out ushort tableCount);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern ushort KORTAB_InfosSurTable(out ushort status, byte[] table,
            byte[] description, byte[] fieldName, out ushort rowCount, out ushort maxRowSize);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern ushort KORTAB_LectureLibelle(out ushort status, byte[] table,
            byte[] code, byte[] key2, byte[] key3, out ushort labelLength, byte[] label);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern ushort KORTAB_LectureEnregistrement(out ushort status, byte[] table,
            ushort row, byte[] code, byte[] key2, byte[] key3, out ushort labelLength, byte[] label);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern ushort KORTAB_ISO8859EnEditable(byte[] source, ushort length,
            byte[] destination);
    }

    /// <summary>The dictionary of the loaded kortab library. Every query answers from
    /// the dictionary file when it verifies, else from the built-in copy; Status says
    /// which. A query that finds nothing throws KortabNoTableException or
    /// KortabNotFoundException.</summary>
    public static class KortabDictionary
    {
        /// <summary>Room that the library needs in every text output, NUL included.</summary>
        public const int TextSize = 521;

        /// <summary>The longest byte string that <see cref="Convert"/> takes.</summary>
        public const int ConvertMax = 32767;

        /// <summary>Windows-1252, strict: a character that it cannot hold throws
        /// EncoderFallbackException. Its five undefined bytes decode as the C1 controls
        /// of the same value.</summary>
        public static readonly Encoding Windows1252 = LoadWindows1252();

        private static Encoding LoadWindows1252()
        {
            // .NET Core and later know code page 1252 only once the code pages'
            // provider is registered; the .NET Framework and Mono (with its I18N
            // assembly) know it already.
            Type provider = Type.GetType(
                "System.Text.CodePagesEncodingProvider, System.Text.Encoding.CodePages", false);
            if (provider != null)
            {
                object instance = provider.GetProperty("Instance").GetValue(null, null);
                MethodInfo register = typeof(Encoding).GetMethod("RegisterProvider");
                if (register != null)
                    register.Invoke(null, new[] { instance });
            }
            return Encoding.GetEncoding(1252, EncoderFallback.ExceptionFallback,
                                        DecoderFallback.ExceptionFallback);
        }

        /// <summary>A writable NUL-terminated copy of a text input, which the library
        /// may trim in place.</summary>
        private static byte[] Input(string text, string name)
        {
            if (text == null)
                throw new ArgumentNullException(name);
            if (text.IndexOf('\0') >= 0)
                throw new ArgumentException("a text input cannot hold a NUL", name);
            byte[] bytes = Windows1252.GetBytes(text);
            Array.Resize(ref bytes, bytes.Length + 1);
            return bytes;
        }

        private static byte[] Output()
        {
            return new byte[TextSize];
        }

        private static string Text(byte[] buffer)
        {
            int end = Array.IndexOf(buffer, (byte)0);
            return Windows1252.GetString(buffer, 0, end < 0 ? buffer.Length : end);
        }

        private static string Text(byte[] buffer, int length)
        {
            return Windows1252.GetString(buffer, 0, Math.Min(length, TextSize - 1));
        }

        private static void Check(ushort result, KortabCode? status, string what)
        {
            var code = (KortabCode)result;
            switch (code)
            {
                case KortabCode.Ok:
                    return;
                case KortabCode.NoTable:
                    throw new KortabNoTableException(status, what + ": no such table");
                case KortabCode.NotFound:
                    throw new KortabNotFoundException(status, what + ": not found");
                case KortabCode.Memory:
                    throw new KortabException(code, null, what + ": memory ran out loading the dictionary");
                default:
                    throw new KortabException(code, null, what + ": code " + result);
            }
        }

        /// <summary>The dictionary's version and checksum texts, its table count and the
        /// source status. Throws KortabException only when memory ran out.</summary>
        public static KortabVersion Version()
        {
            ushort status, count;
            byte[] version = Output(), checksum = Output();
            Check(NativeMethods.KORTAB_VersionTables(out status, version, checksum, out count),
                  (KortabCode)status, "Version");
            return new KortabVersion
            {
                Version = Text(version), Checksum = Text(checksum), TableCount = count,
                Status = (KortabCode)status,
            };
        }

        /// <summary>The source status: Ok when the dictionary file answers, else the
        /// code that made the library fall back to its built-in dictionary.</summary>
        public static KortabCode Status()
        {
            return Version().Status;
        }

        /// <summary>A table's description, field name, row count and largest row.
        /// Throws KortabNoTableException, or KortabNotFoundException when NOM_TABLE or
        /// NOM_CHAMP has no row for it.</summary>
        public static KortabTableInfo Info(string table)
        {
            ushort status, rows, largest;
            byte[] description = Output(), field = Output();
            Check(NativeMethods.KORTAB_InfosSurTable(out status, Input(table, "table"), description,
                                                     field, out rows, out largest),
                  (KortabCode)status, "Info " + table);
            return new KortabTableInfo
            {
                Description = Text(description), FieldName = Text(field), RowCount = rows,
                MaxRowSize = largest, Status = (KortabCode)status,
            };
        }

        /// <summary>The label of the first row of the table whose code is this code and
        /// whose key2 and key3 are these or, stored, begin with "*". Trailing spaces of
        /// the inputs are ignored; the label keeps its own. Throws
        /// KortabNoTableException or KortabNotFoundException.</summary>
        public static string Label(string table, string code, string key2 = "", string key3 = "")
        {
            ushort status, length;
            byte[] label = Output();
            Check(NativeMethods.KORTAB_LectureLibelle(out status, Input(table, "table"),
                                                      Input(code, "code"), Input(key2, "key2"),
                                                      Input(key3, "key3"), out length, label),
                  (KortabCode)status, "Label " + table + " " + code);
            return Text(label, length);
        }

        /// <summary>Row number <paramref name="number"/> of the table, 1 for the first.
        /// Throws KortabNoTableException, or KortabNotFoundException for a number out of
        /// range.</summary>
        public static KortabRow Row(string table, int number)
        {
            if (number < 0 || number > ushort.MaxValue)
                throw new KortabNotFoundException(null, "Row " + number + ": out of range");
            ushort status, length;
            byte[] code = Output(), key2 = Output(), key3 = Output(), label = Output();
            Check(NativeMethods.KORTAB_LectureEnregistrement(out status, Input(table, "table"),
                                                             (ushort)number, code, key2, key3,
                                                             out length, label),
                  (KortabCode)status, "Row " + table + " " + number);
            return new KortabRow
            {
                Code = Text(code), Key2 = Text(key2), Key3 = Text(key3), Label = Text(label, length),
                LabelLength = length, Status = (KortabCode)status,
            };
        }

        /// <summary>Every row of the table in order. Throws KortabNoTableException, when
        /// the enumeration starts, for a table that does not exist.</summary>
        public static IEnumerable<KortabRow> Rows(string table)
        {
            for (int number = 1; number <= ushort.MaxValue; number++)
            {
                KortabRow row;
                try
                {
                    row = Row(table, number);
                }
                catch (KortabNotFoundException)
                {
                    yield break;
                }
                yield return row;
            }
        }

        /// <summary>The rows of NOM_TABLE: each table's name (Code) and description
        /// (Label).</summary>
        public static IEnumerable<KortabRow> Tables()
        {
            return Rows("NOM_TABLE");
        }

        /// <summary>The bytes passed through the library's conversion table (1 to
        /// 32,767 of them). Throws KortabNotFoundException for none, KortabException
        /// (Param) for too many.</summary>
        public static byte[] Convert(byte[] source)
        {
            if (source == null)
                throw new ArgumentNullException("source");
            if (source.Length > ConvertMax)
                throw new KortabException(KortabCode.Param, null,
                                          "Convert: " + source.Length + " bytes, at most " + ConvertMax);
            byte[] input = source.Length == 0 ? new byte[1] : (byte[])source.Clone();
            byte[] destination = new byte[source.Length + 1];
            Check(NativeMethods.KORTAB_ISO8859EnEditable(input, (ushort)source.Length, destination),
                  null, "Convert");
            Array.Resize(ref destination, source.Length);
            return destination;
        }
    }
}
