{ kortab.pas -- the card system's reference tables for Delphi and Free Pascal,
  through the kortab library (kortab.dll on Windows, libkortab.so.1 on Linux).

  The five functions are declared as kortab.h declares them: stdcall on
  Windows (what makes each one pop its own arguments on 32-bit x86), the C
  convention elsewhere, by name. The DLL also exports them at these ordinals:
    1 KORTAB_VersionTables          2 KORTAB_InfosSurTable
    3 KORTAB_LectureLibelle         4 KORTAB_LectureEnregistrement
    5 KORTAB_ISO8859EnEditable
  A 32-bit program loads the 32-bit kortab.dll, a 64-bit one the 64-bit DLL.

  Called directly, they want what the library wants: text inputs that it may
  write into (it turns their trailing spaces into NULs), 521 bytes in every text
  output (TKortabText), and Windows-1252 bytes. The helper functions below do
  that for you: they copy every input, give every output a TKortabText, and
  return KortabString, Windows-1252 text (tagged with code page 1252 where the
  compiler knows code pages, so that assigning it to a UnicodeString converts
  it right). KortabEncode and KortabDecode convert between Windows-1252 and
  UnicodeString themselves, whatever the system's code page.

  The helpers that return a Word give the library's return code (TAB_OK and
  the rest, below) and leave their outputs empty unless it is TAB_OK; KortabLabel
  raises EKortabError instead, which carries the code and the status. }
unit kortab;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$H+}
  {$DEFINE KORTAB_CODEPAGES}
{$ELSE}
  {$IF CompilerVersion >= 20}
    {$DEFINE KORTAB_CODEPAGES}
  {$IFEND}
{$ENDIF}

interface

uses
  SysUtils;

const
{$IFDEF MSWINDOWS}
  KortabLibrary = 'kortab.dll';
{$ELSE}
  KortabLibrary = 'libkortab.so.1';
{$ENDIF}

  { Room that every text output needs: any stored text with its NUL fits in it. }
  KORTAB_TEXT_SIZE = 521;
  { The longest byte string that KORTAB_ISO8859EnEditable takes. }
  KORTAB_CONVERT_MAX = 32767;

  { Return codes. 2, 6, 18 and 20 come only as a source status: the reason
    the built-in dictionary answers instead of the dictionary file. }
  TAB_OK = 0;
  TAB_ERR_FILE_OPEN = 2;
  TAB_ERR_READ = 6;
  TAB_ERR_NO_TABLE = 12;
  TAB_ERR_MEMORY = 14;
  TAB_ERR_PARAM = 15;
  TAB_ERR_CHECKSUM = 18;
  TAB_ERR_LINE_TOO_LONG = 20;
  TAB_NOT_FOUND = 255;

type
{$IFDEF KORTAB_CODEPAGES}
  KortabString = type AnsiString(1252);
{$ELSE}
  KortabString = AnsiString;
{$ENDIF}
  TKortabText = array[0..KORTAB_TEXT_SIZE - 1] of AnsiChar;

  { A query that did not answer: Code is the library's return code, Status the
    source status that it reported. }
  EKortabError = class(Exception)
  private
    FCode: Word;
    FStatus: Word;
  public
    constructor CreateCode(ACode, AStatus: Word; const What: string);
    property Code: Word read FCode;
    property Status: Word read FStatus;
  end;

{ The exports, as kortab.h declares them. }
function KORTAB_VersionTables(var Status: Word; Version, Checksum: PAnsiChar;
  var TableCount: Word): Word;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KortabLibrary name 'KORTAB_VersionTables';
function KORTAB_InfosSurTable(var Status: Word; Table, Description, FieldName: PAnsiChar;
  var RowCount, MaxRowSize: Word): Word;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KortabLibrary name 'KORTAB_InfosSurTable';
function KORTAB_LectureLibelle(var Status: Word; Table, Code, Key2, Key3: PAnsiChar;
  var LabelLength: Word; LabelText: PAnsiChar): Word;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KortabLibrary name 'KORTAB_LectureLibelle';
function KORTAB_LectureEnregistrement(var Status: Word; Table: PAnsiChar; Row: Word;
  Code, Key2, Key3: PAnsiChar; var LabelLength: Word; LabelText: PAnsiChar): Word;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KortabLibrary name 'KORTAB_LectureEnregistrement';
function KORTAB_ISO8859EnEditable(Source: PAnsiChar; Length: Word; Destination: PAnsiChar): Word;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KortabLibrary name 'KORTAB_ISO8859EnEditable';

{ The label of the first row of Table whose code is Code and whose key2 and key3
  are these or, stored, begin with '*'. Trailing spaces of the inputs are
  ignored; the label keeps its own. Raises EKortabError (TAB_ERR_NO_TABLE,
  TAB_NOT_FOUND) when there is none. }
function KortabLabel(const Table, Code: KortabString; const Key2: KortabString = '';
  const Key3: KortabString = ''): KortabString;
{ The same, with the return code; LabelText is empty unless TAB_OK. }
function KortabTryLabel(const Table, Code, Key2, Key3: KortabString; out LabelText: KortabString;
  out LabelLength, Status: Word): Word;
{ Row Number (1 for the first) of Table: TAB_OK, TAB_ERR_NO_TABLE or TAB_NOT_FOUND. }
function KortabRow(const Table: KortabString; Number: Word; out Code, Key2, Key3,
  LabelText: KortabString; out LabelLength, Status: Word): Word;
{ A table's description, field name, row count and largest row in bytes:
  TAB_OK, TAB_ERR_NO_TABLE or TAB_NOT_FOUND. }
function KortabInfo(const Table: KortabString; out Description, FieldName: KortabString;
  out RowCount, MaxRowSize, Status: Word): Word;
{ The dictionary's version and checksum texts and number of tables: TAB_OK. }
function KortabVersion(out Version, Checksum: KortabString; out TableCount, Status: Word): Word;
{ The source status: TAB_OK when the dictionary file answers, else the code
  that made the library fall back to its built-in dictionary. }
function KortabStatus: Word;
{ Source passed through the library's conversion table (1 to 32,767 bytes);
  raises EKortabError otherwise. }
function KortabConvert(const Source: RawByteString): RawByteString;

{ Windows-1252 to UnicodeString and back, done here; its five undefined bytes
  stand for the C1 controls of the same value. KortabEncode raises
  EConvertError for a character that Windows-1252 cannot hold. }
function KortabDecode(const Text: RawByteString): UnicodeString;
function KortabEncode(const Text: UnicodeString): KortabString;

implementation

const
  { The characters of bytes $80 to $9F; the other bytes are their own code points. }
  HighCharacters: array[$80..$9F] of Word = (
    $20AC, $0081, $201A, $0192, $201E, $2026, $2020, $2021,
    $02C6, $2030, $0160, $2039, $0152, $008D, $017D, $008F,
    $0090, $2018, $2019, $201C, $201D, $2022, $2013, $2014,
    $02DC, $2122, $0161, $203A, $0153, $009D, $017E, $0178);

constructor EKortabError.CreateCode(ACode, AStatus: Word; const What: string);
begin
  inherited CreateFmt('%s: kortab code %d', [What, ACode]);
  FCode := ACode;
  FStatus := AStatus;
end;

{ A writable copy of an input, NUL-terminated, that the caller's string never
  shares. }
function Writable(const Text: KortabString): RawByteString;
begin
  SetLength(Result, Length(Text));
  if Length(Text) > 0 then
    Move(PAnsiChar(Text)^, PAnsiChar(Result)^, Length(Text));
end;

function FromBuffer(Buffer: PAnsiChar; Count: Integer): KortabString;
begin
  SetString(Result, Buffer, Count);
{$IFDEF KORTAB_CODEPAGES}
  SetCodePage(RawByteString(Result), 1252, False);
{$ENDIF}
end;

function FromText(const Buffer: TKortabText): KortabString;
begin
  Result := FromBuffer(@Buffer[0], StrLen(PAnsiChar(@Buffer[0])));
end;

{ A label of LabelLength bytes, which never passes the end of its buffer. }
function FromLabel(const Buffer: TKortabText; LabelLength: Word): KortabString;
begin
  if LabelLength > KORTAB_TEXT_SIZE - 1 then
    LabelLength := KORTAB_TEXT_SIZE - 1;
  Result := FromBuffer(@Buffer[0], LabelLength);
end;

function KortabTryLabel(const Table, Code, Key2, Key3: KortabString; out LabelText: KortabString;
  out LabelLength, Status: Word): Word;
var
  T, C, K2, K3: RawByteString;
  Buffer: TKortabText;
begin
  T := Writable(Table);
  C := Writable(Code);
  K2 := Writable(Key2);
  K3 := Writable(Key3);
  Status := 0;
  LabelLength := 0;
  Buffer[0] := #0;
  Result := KORTAB_LectureLibelle(Status, PAnsiChar(T), PAnsiChar(C), PAnsiChar(K2), PAnsiChar(K3),
    LabelLength, @Buffer[0]);
  if Result = TAB_OK then
    LabelText := FromLabel(Buffer, LabelLength)
  else
    LabelText := '';
end;

function KortabLabel(const Table, Code: KortabString; const Key2: KortabString = '';
  const Key3: KortabString = ''): KortabString;
var
  LabelLength, Status, Answer: Word;
begin
  Answer := KortabTryLabel(Table, Code, Key2, Key3, Result, LabelLength, Status);
  if Answer <> TAB_OK then
    raise EKortabError.CreateCode(Answer, Status, 'KortabLabel ' + string(Table) + ' ' + string(Code));
end;

function KortabRow(const Table: KortabString; Number: Word; out Code, Key2, Key3,
  LabelText: KortabString; out LabelLength, Status: Word): Word;
var
  T: RawByteString;
  CodeBuffer, Key2Buffer, Key3Buffer, LabelBuffer: TKortabText;
begin
  T := Writable(Table);
  Status := 0;
  LabelLength := 0;
  Result := KORTAB_LectureEnregistrement(Status, PAnsiChar(T), Number, @CodeBuffer[0],
    @Key2Buffer[0], @Key3Buffer[0], LabelLength, @LabelBuffer[0]);
  if Result = TAB_OK then
  begin
    Code := FromText(CodeBuffer);
    Key2 := FromText(Key2Buffer);
    Key3 := FromText(Key3Buffer);
    LabelText := FromLabel(LabelBuffer, LabelLength);
  end
  else
  begin
    Code := '';
    Key2 := '';
    Key3 := '';
    LabelText := '';
  end;
end;

function KortabInfo(const Table: KortabString; out Description, FieldName: KortabString;
  out RowCount, MaxRowSize, Status: Word): Word;
var
  T: RawByteString;
  DescriptionBuffer, FieldBuffer: TKortabText;
begin
  T := Writable(Table);
  Status := 0;
  RowCount := 0;
  MaxRowSize := 0;
  Result := KORTAB_InfosSurTable(Status, PAnsiChar(T), @DescriptionBuffer[0], @FieldBuffer[0],
    RowCount, MaxRowSize);
  if Result = TAB_OK then
  begin
    Description := FromText(DescriptionBuffer);
    FieldName := FromText(FieldBuffer);
  end
  else
  begin
    Description := '';
    FieldName := '';
  end;
end;

function KortabVersion(out Version, Checksum: KortabString; out TableCount, Status: Word): Word;
var
  VersionBuffer, ChecksumBuffer: TKortabText;
begin
  Status := 0;
  TableCount := 0;
  { Left as they are when the dictionary has no table G999. }
  VersionBuffer[0] := #0;
  ChecksumBuffer[0] := #0;
  Result := KORTAB_VersionTables(Status, @VersionBuffer[0], @ChecksumBuffer[0], TableCount);
  Version := FromText(VersionBuffer);
  Checksum := FromText(ChecksumBuffer);
end;

function KortabStatus: Word;
var
  Version, Checksum: KortabString;
  TableCount, Answer: Word;
begin
  Answer := KortabVersion(Version, Checksum, TableCount, Result);
  if Answer <> TAB_OK then
    raise EKortabError.CreateCode(Answer, Result, 'KortabStatus');
end;

function KortabConvert(const Source: RawByteString): RawByteString;
var
  Input: RawByteString;
  Answer: Word;
begin
  if Length(Source) > KORTAB_CONVERT_MAX then
    raise EKortabError.CreateCode(TAB_ERR_PARAM, 0, 'KortabConvert');
  Input := Source + #0;
  UniqueString(Input);
  SetLength(Result, Length(Source) + 1);
  Answer := KORTAB_ISO8859EnEditable(PAnsiChar(Input), Length(Source), PAnsiChar(Result));
  if Answer <> TAB_OK then
    raise EKortabError.CreateCode(Answer, 0, 'KortabConvert');
  SetLength(Result, Length(Source));
end;

function KortabDecode(const Text: RawByteString): UnicodeString;
var
  I: Integer;
  B: Byte;
begin
  SetLength(Result, Length(Text));
  for I := 1 to Length(Text) do
  begin
    B := Ord(Text[I]);
    if (B >= $80) and (B <= $9F) then
      Result[I] := WideChar(HighCharacters[B])
    else
      Result[I] := WideChar(B);
  end;
end;

function KortabEncode(const Text: UnicodeString): KortabString;
var
  I, B: Integer;
  C: Word;
  Bytes: RawByteString;
begin
  SetLength(Bytes, Length(Text));
  for I := 1 to Length(Text) do
  begin
    C := Ord(Text[I]);
    if (C < $80) or ((C >= $A0) and (C <= $FF)) then
      Bytes[I] := AnsiChar(C)
    else
    begin
      B := $80;
      while (B <= $9F) and (HighCharacters[B] <> C) do
        Inc(B);
      if B > $9F then
        raise EConvertError.CreateFmt('U+%.4X has no Windows-1252 byte', [C]);
      Bytes[I] := AnsiChar(B);
    end;
  end;
  Result := FromBuffer(PAnsiChar(Bytes), Length(Bytes));
end;

end.
