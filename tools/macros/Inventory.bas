' Marks the items whose stock has fallen below their reorder level.
Sub HighlightLowStock()
    Dim r As Long
    With Worksheets("Stock")
        For r = 2 To .Cells(.Rows.Count, 1).End(xlUp).Row
            If .Cells(r, 3).Value < .Cells(r, 4).Value Then
                .Rows(r).Interior.Color = RGB(255, 230, 153)
            End If
        Next r
    End With
End Sub
