Option Explicit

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

Private mReportTitle As String

' The title that AddReportTitle writes above each sheet's table.
Public Property Get ReportTitle() As String
    If mReportTitle = "" Then mReportTitle = "Monthly report"
    ReportTitle = mReportTitle
End Property

Public Property Let ReportTitle(ByVal value As String)
    mReportTitle = value
End Property

Function CountFilledCells(ByVal ws As Worksheet) As Long
    CountFilledCells = Application.WorksheetFunction.CountA(ws.UsedRange)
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
