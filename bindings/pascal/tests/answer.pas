{ Answers the cross-check's queries (bindings/tests/cross_check.py) through the
  kortab unit: one query a line on standard input, one answer a line out, in
  UTF-8 with line feeds on every system. }
program answer;

{$IFDEF FPC}{$MODE DELPHI}{$H+}{$ENDIF}

uses
  SysUtils, kortab;

function Field(const Fields: array of RawByteString; Index: Integer): KortabString;
begin
  if Index <= High(Fields) then
    Result := KortabEncode(UTF8Decode(Fields[Index]))
  else
    Result := '';
end;

{ The UTF-8 bytes of a text, labelled with the system's code page so that
  Format and concatenation pass them through unconverted on every system. }
function Utf8(const Text: KortabString): RawByteString;
begin
  Result := UTF8Encode(KortabDecode(Text));
  SetCodePage(Result, DefaultSystemCodePage, False);
end;

function Answer(const Line: RawByteString): RawByteString;
var
  Fields: array of RawByteString;
  Start, I: Integer;
  Code, Key2, Key3, LabelText, Description, FieldName: KortabString;
  Result16, Status, LabelLength, RowCount, MaxRowSize: Word;
begin
  SetLength(Fields, 0);
  Start := 1;
  for I := 1 to Length(Line) + 1 do
    if (I > Length(Line)) or (Line[I] = #9) then
    begin
      SetLength(Fields, Length(Fields) + 1);
      Fields[High(Fields)] := Copy(Line, Start, I - Start);
      Start := I + 1;
    end;
  if Fields[0] = 'version' then
  begin
    Result16 := KortabVersion(Description, FieldName, RowCount, Status);
    Result := Format('%d'#9'%d'#9'%s'#9'%s'#9'%d', [Result16, Status, Utf8(Description),
      Utf8(FieldName), RowCount]);
    Exit;
  end
  else if Fields[0] = 'info' then
  begin
    Result16 := KortabInfo(Field(Fields, 1), Description, FieldName, RowCount, MaxRowSize, Status);
    if Result16 = TAB_OK then
      Result := Format('0'#9'%d'#9'%s'#9'%s'#9'%d'#9'%d', [Status, Utf8(Description),
        Utf8(FieldName), RowCount, MaxRowSize]);
  end
  else if Fields[0] = 'row' then
  begin
    Result16 := KortabRow(Field(Fields, 1), StrToInt(string(Fields[2])), Code, Key2, Key3,
      LabelText, LabelLength, Status);
    if Result16 = TAB_OK then
      Result := Format('0'#9'%d'#9'%s'#9'%s'#9'%s'#9'%d'#9'%s', [Status, Utf8(Code), Utf8(Key2),
        Utf8(Key3), LabelLength, Utf8(LabelText)]);
  end
  else if Fields[0] = 'label' then
  begin
    Result16 := KortabTryLabel(Field(Fields, 1), Field(Fields, 2), Field(Fields, 3),
      Field(Fields, 4), LabelText, LabelLength, Status);
    if Result16 = TAB_OK then
      Result := Format('0'#9'%d'#9'%d'#9'%s', [Status, LabelLength, Utf8(LabelText)]);
  end
  else
    raise Exception.Create('unknown query ' + string(Fields[0]));
  if Result16 <> TAB_OK then
    Result := Format('%d'#9'%d', [Result16, Status]);
end;

var
  Line: RawByteString;
begin
  while not Eof(Input) do
  begin
    ReadLn(Line);
    Write(Answer(Line), #10);
  end;
end.
