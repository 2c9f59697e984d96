Sub ClearNextWeek()
    Worksheets("Next week").Range("B2:H20").ClearContents
End Sub
