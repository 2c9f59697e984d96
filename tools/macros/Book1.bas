Option Explicit

' Each macro here stands alone: it is copied by itself into other workbooks, so it
' uses no module variable and calls no other procedure of this module.

' Width of every used column on every sheet fitted to its contents.
Sub AutoFitAllColumns()
    Dim ws As Worksheet
    For Each ws In ActiveWorkbook.Worksheets
        ws.UsedRange.Columns.AutoFit
    Next ws
End Sub

' Puts the file name on the left of every sheet's footer and the
' date of printing on its right.
Sub AddFileNameFooter()
    Dim ws As Worksheet
    For Each ws In ActiveWorkbook.Worksheets
        With ws.PageSetup
            .LeftFooter = "&F"
            .RightFooter = "Printed &D"
        End With
    Next ws
End Sub

' Keeps the first row of every sheet in view while the rest scrolls.
Sub FreezeTopRow()
    Dim ws As Worksheet
    For Each ws In ActiveWorkbook.Worksheets
        ws.Activate
        ActiveWindow.FreezePanes = False
        ActiveWindow.SplitColumn = 0
        ActiveWindow.SplitRow = 1
        ActiveWindow.FreezePanes = True
    Next ws
    ActiveWorkbook.Worksheets(1).Activate
End Sub

' The workbook's author, as File > Properties shows it.
Public Property Get WorkbookAuthor() As String
    WorkbookAuthor = ThisWorkbook.BuiltinDocumentProperties("Author").Value
End Property

' Sets the workbook's author: WorkbookAuthor = "Finance team".
Public Property Let WorkbookAuthor(ByVal author As String)
    ThisWorkbook.BuiltinDocumentProperties("Author").Value = author
End Property

' The number of words in a text, for use in a cell: =WordCount(A2).
Function WordCount(ByVal text As String) As Long
    Dim words() As String
    Dim i As Long
    text = Trim$(text)
    If Len(text) = 0 Then
        WordCount = 0
        Exit Function
    End If
    words = Split(text, " ")
    For i = LBound(words) To UBound(words)
        If Len(words(i)) > 0 Then WordCount = WordCount + 1
    Next i
End Function

' Bold, shaded header row on every sheet; the rest of the sheet
' is left as it was.
Sub FormatHeaderRow()
    Dim ws As Worksheet
    For Each ws In ActiveWorkbook.Worksheets
        With ws.Rows(1)
            .Font.Bold = True
            .Interior.Color = RGB(221, 235, 247)
        End With
    Next ws
End Sub
