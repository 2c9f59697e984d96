/* Tolvarin skin: a calm light theme with green accents. Qt style sheet. */
QWidget#Form1 {
    background-color: #eef1ec;
}
QGroupBox {
    border: 1px solid #9aa89a;
    border-radius: 4px;
    margin-top: 12px;
    padding: 6px;
    background-color: #e6ebe4;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 4px;
    color: #2e5d32;
}
QLabel {
    background-color: transparent;
}
/* The frame's own colour: a transparent one would take the box's fill with it. */
QGroupBox QCheckBox {
    background-color: #e6ebe4;
}
QPushButton {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfa, stop:1 #dfe6dc);
    border: 1px solid #8a9a8a;
    border-radius: 3px;
    padding: 4px 10px;
    min-height: 18px;
}
/* Keyboard focus shows on every control as a thicker green frame; the padding gives
   back the extra pixel, so nothing moves when the focus does. */
QPushButton:focus {
    border: 2px solid #2e7d32;
    padding: 3px 9px;
}
QPushButton:hover {
    border-color: #2e7d32;
}
QPushButton:pressed {
    background-color: #cddbc9;
}
QTreeWidget, QLineEdit, QComboBox {
    background-color: #ffffff;
    border: 1px solid #9aa89a;
    padding: 2px;
    selection-background-color: #2e7d32;
    selection-color: #ffffff;
}
QTreeWidget:focus, QLineEdit:focus, QComboBox:focus {
    border: 2px solid #2e7d32;
    padding: 1px;
}
/* A styled drop-down draws neither its own arrow nor a flat button: both come from
   here, so no sunken frame is left around the arrow. */
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 18px;
    border: 0;
    border-left: 1px solid #9aa89a;
}
QComboBox::down-arrow {
    image: url(arrow.png);
}
/* The macro workbook's path is shown, not typed. */
QLineEdit[readOnly="true"] {
    background-color: #f6f8f4;
}
QHeaderView::section {
    background-color: #dfe6dc;
    border: 0;
    border-right: 1px solid #9aa89a;
    border-bottom: 1px solid #9aa89a;
    padding: 3px 6px;
}
