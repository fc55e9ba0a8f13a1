{ The kortab unit against the built library, answering from its built-in
  dictionary (WINDIR names a folder without one). Prints each failure and a
  last line "N passed, N failed"; exits 1 on any failure. }
program kortab_test;

{$IFDEF FPC}{$MODE DELPHI}{$H+}{$ENDIF}

uses
  SysUtils, kortab;

var
  Passed, Failed: Integer;

procedure Check(Condition: Boolean; const What: string);
begin
  if Condition then
    Inc(Passed)
  else
  begin
    Inc(Failed);
    WriteLn('FAILED: ', What);
  end;
end;

procedure Equal(const Expected, Actual: RawByteString; const What: string); overload;
begin
  Check(Expected = Actual, What + ': expected <' + string(Expected) + '>, got <' + string(Actual) + '>');
end;

procedure Equal(Expected, Actual: Integer; const What: string); overload;
begin
  Check(Expected = Actual, Format('%s: expected %d, got %d', [What, Expected, Actual]));
end;

const
  VersionText = 'Version : 01.07 - 06/11/2001';

var
  Version, Checksum, Code, Key2, Key3, LabelText, Description, FieldName: KortabString;
  Table: KortabString;
  Status, Count, LabelLength, RowCount, MaxRowSize, Answer: Word;
  Every: RawByteString;
  I: Integer;
begin
  Passed := 0;
  Failed := 0;

  Equal(TAB_OK, KortabVersion(Version, Checksum, Count, Status), 'version');
  Equal(VersionText, Version, 'version text');
  Equal(48, Length(Checksum), 'checksum length');
  Equal(29, Count, 'table count');
  Equal(TAB_ERR_FILE_OPEN, Status, 'status without a dictionary file');
  Equal(TAB_ERR_FILE_OPEN, KortabStatus, 'KortabStatus');

  { Windows-1252 bytes, tagged as such, and decoded explicitly. }
  LabelText := KortabLabel('G102', '99');
  Equal(#$4E'on d'#$E9'finie', LabelText, 'label with e acute');
  Check(KortabDecode(LabelText) = UnicodeString('Non d') + WideChar($E9) + UnicodeString('finie'),
    'label decoded');
{$IFDEF FPC}
  Equal(1252, StringCodePage(LabelText), 'label code page');
{$ENDIF}
  Equal('Assistant ', KortabLabel('G05', 'Da'), 'trailing spaces of a label kept');

  { The caller's strings are never written: the unit trims copies. }
  Table := 'G999   ';
  Equal(VersionText, KortabLabel(Table, 'Version  ', '  ', ' '), 'inputs trimmed');
  Equal('G999   ', Table, 'caller''s table untouched');

  Equal(TAB_OK, KortabRow('G999', 1, Code, Key2, Key3, LabelText, LabelLength, Status), 'row 1');
  Equal('Version', Code, 'row 1 code');
  Equal(28, LabelLength, 'row 1 label length');
  Equal(TAB_NOT_FOUND, KortabRow('G999', 0, Code, Key2, Key3, LabelText, LabelLength, Status), 'row 0');
  Equal(TAB_NOT_FOUND, KortabRow('G999', 3, Code, Key2, Key3, LabelText, LabelLength, Status), 'row 3');
  Equal('', Code + Key2 + Key3 + LabelText, 'outputs of a missing row empty');
  Equal(TAB_ERR_FILE_OPEN, Status, 'status of a missing row');

  Equal(TAB_OK, KortabInfo('NOM_TABLE', Description, FieldName, RowCount, MaxRowSize, Status), 'info');
  Equal('Noms des tables|Nom de la table', Description + '|' + FieldName, 'info texts');
  Equal(29, RowCount, 'info rows');
  Equal(48, MaxRowSize, 'info largest row');
  Equal(TAB_ERR_NO_TABLE, KortabInfo('G77', Description, FieldName, RowCount, MaxRowSize, Status),
    'info of no table');

  Equal(TAB_ERR_NO_TABLE, KortabTryLabel('g05', 'Da', '', '', LabelText, LabelLength, Status),
    'lower-case table');
  Equal(TAB_NOT_FOUND, KortabTryLabel('G05', 'da', '', '', LabelText, LabelLength, Status),
    'code of another case');
  Equal(TAB_NOT_FOUND, KortabTryLabel('G05', '', '', '', LabelText, LabelLength, Status), 'empty code');
  try
    KortabLabel('G05', 'XX');
    Check(False, 'KortabLabel raises for a missing code');
  except
    on E: EKortabError do
    begin
      Equal(TAB_NOT_FOUND, E.Code, 'exception code');
      Equal(TAB_ERR_FILE_OPEN, E.Status, 'exception status');
    end;
  end;

  SetLength(Every, 256);
  for I := 0 to 255 do
    Every[I + 1] := AnsiChar(I);
  Check(KortabConvert(Every) = Every, 'every byte converted unchanged');
  Check(KortabEncode(KortabDecode(Every)) = Every, 'Windows-1252 both ways for every byte');
  Check(KortabDecode(#$80#$9C) = WideChar($20AC) + WideChar($0153), 'euro sign and oe');
  try
    KortabEncode(WideChar($03A9));
    Check(False, 'a character outside Windows-1252 is refused');
  except
    on EConvertError do
      Inc(Passed);
  end;
  try
    KortabConvert('');
    Check(False, 'no bytes to convert raises');
  except
    on E: EKortabError do
      Equal(TAB_NOT_FOUND, E.Code, 'no bytes to convert');
  end;
  Answer := Length(KortabConvert(StringOfChar('x', KORTAB_CONVERT_MAX)));
  Equal(KORTAB_CONVERT_MAX, Answer, 'longest conversion');

  WriteLn(Passed, ' passed, ', Failed, ' failed');
  if Failed > 0 then
    Halt(1);
end.
