Dim n
Function F(value)
  Dim i, s
  s = ""
  For i = 1 To Len(value)
    s = s & Mid(value, i, 1) & "-"
  Next
  If InStr(value, "a") > 0 Then
    F = UCase(s)
  Else
    F = Trim(s)
  End If
End Function
