Attribute VB_Name = "Kortab"
' kortab.bas -- the card system's reference tables for Visual Basic 6 and VBA,
' through the kortab library.
'
' Under VBA7 (Office 2010 and later) the declarations are PtrSafe: 64-bit Office
' loads the 64-bit kortab.dll, 32-bit Office the 32-bit one. VB6 and older VBA
' load the 32-bit kortab.dll. Put the DLL beside the program or the document, or
' on the PATH. The exports are stdcall, as Declare expects.
'
' The library takes and gives Windows-1252 bytes, writes into buffers of the
' caller's (521 bytes for every text output) and turns the trailing spaces of
' its inputs into NULs. The declarations therefore pass Byte arrays (the first
' element, by reference), never String: a String would be converted with the
' machine's ANSI code page, which need not be Windows-1252. The helper
' functions below convert with Windows-1252 explicitly (StrConv with a locale
' whose code page is 1252), copy every input, and give every output its 521
' bytes. A character that Windows-1252 cannot hold becomes "?".
'
' The file's lines end in CR LF, as the VB6 editor needs them.
'
' uint16_t is a VB Integer. The codes (0 to 255) fit as they are; a count above
' 32,767 shows negative, and KortabUnsigned gives its value as a Long.
Option Explicit

Public Const KORTAB_TEXT_SIZE As Long = 521
Public Const KORTAB_CONVERT_MAX As Long = 32767

' Return codes. 2, 6, 18 and 20 come only as a source status: why the built-in
' dictionary answers instead of the dictionary file.
Public Const TAB_OK As Integer = 0
Public Const TAB_ERR_FILE_OPEN As Integer = 2
Public Const TAB_ERR_READ As Integer = 6
Public Const TAB_ERR_NO_TABLE As Integer = 12
Public Const TAB_ERR_MEMORY As Integer = 14
Public Const TAB_ERR_PARAM As Integer = 15
Public Const TAB_ERR_CHECKSUM As Integer = 18
Public Const TAB_ERR_LINE_TOO_LONG As Integer = 20
Public Const TAB_NOT_FOUND As Integer = 255

' KortabLabel raises vbObjectError + the library's code.
Public Const KORTAB_ERROR_BASE As Long = vbObjectError

' French (France): its ANSI code page is Windows-1252 on every Windows.
Private Const LOCALE_WINDOWS_1252 As Long = 1036

' The exports, by name, as kortab.h declares them (ordinals 1 to 5).
#If VBA7 Then
Public Declare PtrSafe Function KORTAB_VersionTables Lib "kortab.dll" ( _
    ByRef status As Integer, ByRef version As Byte, ByRef checksum As Byte, _
    ByRef tableCount As Integer) As Integer
Public Declare PtrSafe Function KORTAB_InfosSurTable Lib "kortab.dll" ( _
    ByRef status As Integer, ByRef table As Byte, ByRef description As Byte, _
    ByRef fieldName As Byte, ByRef rowCount As Integer, ByRef maxRowSize As Integer) As Integer
Public Declare PtrSafe Function KORTAB_LectureLibelle Lib "kortab.dll" ( _
    ByRef status As Integer, ByRef table As Byte, ByRef code As Byte, _
    ByRef key2 As Byte, ByRef key3 As Byte, _
    ByRef labelLength As Integer, ByRef labelText As Byte) As Integer
Public Declare PtrSafe Function KORTAB_LectureEnregistrement Lib "kortab.dll" ( _
    ByRef status As Integer, ByRef table As Byte, ByVal row As Integer, _
    ByRef code As Byte, ByRef key2 As Byte, ByRef key3 As Byte, _
    ByRef labelLength As Integer, ByRef labelText As Byte) As Integer
Public Declare PtrSafe Function KORTAB_ISO8859EnEditable Lib "kortab.dll" ( _
    ByRef source As Byte, ByVal length As Integer, ByRef destination As Byte) As Integer
#Else
Public Declare Function KORTAB_VersionTables Lib "kortab.dll" ( _
    ByRef status As Integer, ByRef version As Byte, ByRef checksum As Byte, _
    ByRef tableCount As Integer) As Integer
Public Declare Function KORTAB_InfosSurTable Lib "kortab.dll" ( _
    ByRef status As Integer, ByRef table As Byte, ByRef description As Byte, _
    ByRef fieldName As Byte, ByRef rowCount As Integer, ByRef maxRowSize As Integer) As Integer
Public Declare Function KORTAB_LectureLibelle Lib "kortab.dll" ( _
    ByRef status As Integer, ByRef table As Byte, ByRef code As Byte, _
    ByRef key2 As Byte, ByRef key3 As Byte, _
    ByRef labelLength As Integer, ByRef labelText As Byte) As Integer
Public Declare Function KORTAB_LectureEnregistrement Lib "kortab.dll" ( _
    ByRef status As Integer, ByRef table As Byte, ByVal row As Integer, _
    ByRef code As Byte, ByRef key2 As Byte, ByRef key3 As Byte, _
    ByRef labelLength As Integer, ByRef labelText As Byte) As Integer
Public Declare Function KORTAB_ISO8859EnEditable Lib "kortab.dll" ( _
    ByRef source As Byte, ByVal length As Integer, ByRef destination As Byte) As Integer
#End If

' The value of a uint16_t that VB holds in an Integer.
Public Function KortabUnsigned(ByVal value As Integer) As Long
    KortabUnsigned = CLng(value) And &HFFFF&
End Function

' A writable Windows-1252 copy of a text input, NUL-terminated.
Private Function InputBytes(ByVal text As String) As Byte()
    InputBytes = StrConv(text & vbNullChar, vbFromUnicode, LOCALE_WINDOWS_1252)
End Function

' Room for one text output.
Private Function OutputBytes() As Byte()
    Dim buffer() As Byte
    ReDim buffer(0 To KORTAB_TEXT_SIZE - 1)
    OutputBytes = buffer
End Function

' The first count bytes of an output, decoded from Windows-1252.
Private Function TextOf(buffer() As Byte, ByVal count As Long) As String
    Dim bytes() As Byte
    If count > KORTAB_TEXT_SIZE - 1 Then count = KORTAB_TEXT_SIZE - 1
    If count <= 0 Then
        TextOf = ""
        Exit Function
    End If
    ReDim bytes(0 To count - 1)
    Dim i As Long
    For i = 0 To count - 1
        bytes(i) = buffer(i)
    Next i
    TextOf = StrConv(bytes, vbUnicode, LOCALE_WINDOWS_1252)
End Function

' An output up to its NUL, decoded from Windows-1252.
Private Function NulTerminated(buffer() As Byte) As String
    Dim count As Long
    Do While count < KORTAB_TEXT_SIZE - 1
        If buffer(count) = 0 Then Exit Do
        count = count + 1
    Loop
    NulTerminated = TextOf(buffer, count)
End Function

' The label of the first row of table whose code is code and whose key2 and key3
' are these or, stored, begin with "*": exactly its own bytes, cut at its length
' (trailing spaces of the inputs are ignored, those of the label kept). Returns
' the library's code; labelText is "" unless TAB_OK.
Public Function KortabTryLabel(ByVal table As String, ByVal code As String, _
        ByVal key2 As String, ByVal key3 As String, _
        ByRef labelText As String, ByRef status As Integer) As Integer
    Dim t() As Byte, c() As Byte, k2() As Byte, k3() As Byte, buffer() As Byte
    Dim labelLength As Integer
    t = InputBytes(table): c = InputBytes(code): k2 = InputBytes(key2): k3 = InputBytes(key3)
    buffer = OutputBytes()
    KortabTryLabel = KORTAB_LectureLibelle(status, t(0), c(0), k2(0), k3(0), labelLength, buffer(0))
    If KortabTryLabel = TAB_OK Then
        labelText = TextOf(buffer, KortabUnsigned(labelLength))
    Else
        labelText = ""
    End If
End Function

' The same label; raises KORTAB_ERROR_BASE + the code (TAB_ERR_NO_TABLE,
' TAB_NOT_FOUND) when there is none.
Public Function KortabLabel(ByVal table As String, ByVal code As String, _
        Optional ByVal key2 As String = "", Optional ByVal key3 As String = "") As String
    Dim status As Integer, result As Integer, labelText As String
    result = KortabTryLabel(table, code, key2, key3, labelText, status)
    If result <> TAB_OK Then
        Err.Raise KORTAB_ERROR_BASE + result, "kortab", _
            "KortabLabel " & table & " " & code & ": code " & result & ", status " & status
    End If
    KortabLabel = labelText
End Function

' Row number (1 for the first) of table. Returns TAB_OK, TAB_ERR_NO_TABLE or
' TAB_NOT_FOUND; the texts are "" unless TAB_OK.
Public Function KortabRow(ByVal table As String, ByVal number As Long, _
        ByRef code As String, ByRef key2 As String, ByRef key3 As String, _
        ByRef labelText As String, ByRef status As Integer) As Integer
    Dim t() As Byte, c() As Byte, k2() As Byte, k3() As Byte, buffer() As Byte
    Dim labelLength As Integer, row As Integer
    t = InputBytes(table)
    c = OutputBytes(): k2 = OutputBytes(): k3 = OutputBytes(): buffer = OutputBytes()
    If number < 0 Or number > 65535 Then
        KortabRow = TAB_NOT_FOUND
        Exit Function
    End If
    If number > 32767 Then row = CInt(number - 65536) Else row = CInt(number)
    KortabRow = KORTAB_LectureEnregistrement(status, t(0), row, c(0), k2(0), k3(0), _
        labelLength, buffer(0))
    code = NulTerminated(c): key2 = NulTerminated(k2): key3 = NulTerminated(k3)
    labelText = TextOf(buffer, KortabUnsigned(labelLength))
End Function

' A table's description (NOM_TABLE), field name (NOM_CHAMP), row count and
' largest row in bytes. Returns TAB_OK, TAB_ERR_NO_TABLE or TAB_NOT_FOUND.
Public Function KortabInfo(ByVal table As String, ByRef description As String, _
        ByRef fieldName As String, ByRef rowCount As Long, ByRef maxRowSize As Long, _
        ByRef status As Integer) As Integer
    Dim t() As Byte, d() As Byte, f() As Byte, rows As Integer, largest As Integer
    t = InputBytes(table): d = OutputBytes(): f = OutputBytes()
    KortabInfo = KORTAB_InfosSurTable(status, t(0), d(0), f(0), rows, largest)
    description = NulTerminated(d): fieldName = NulTerminated(f)
    rowCount = KortabUnsigned(rows): maxRowSize = KortabUnsigned(largest)
End Function

' The dictionary's version and checksum texts and its number of tables; status
' is TAB_OK for the dictionary file, else why the built-in dictionary answers.
Public Function KortabVersion(ByRef version As String, ByRef checksum As String, _
        ByRef tableCount As Long, ByRef status As Integer) As Integer
    Dim v() As Byte, c() As Byte, count As Integer
    v = OutputBytes(): c = OutputBytes()
    KortabVersion = KORTAB_VersionTables(status, v(0), c(0), count)
    version = NulTerminated(v): checksum = NulTerminated(c)
    tableCount = KortabUnsigned(count)
End Function
