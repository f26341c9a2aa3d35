<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="qt_de">
<context>
    <name>dravel-core</name>
    <message>
        <source>probe: which catalogue answers last</source>
        <translation>qt_de</translation>
    </message>
    <message>
        <source>probe: qt_de is installed</source>
        <translation>yes</translation>
    </message>
</context>
</TS>
