<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>dravel-core</name>
    <message>
        <source>probe: which catalogue answers last</source>
        <translation>de</translation>
    </message>
    <message>
        <source>probe: de is installed</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>Done loading</source>
        <translation>Fertig geladen</translation>
    </message>
</context>
</TS>
