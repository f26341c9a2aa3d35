<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>dravel-core</name>
    <message>
        <source>probe: which catalogue answers last</source>
        <translation>de_DE</translation>
    </message>
    <message>
        <source>probe: de_DE is installed</source>
        <translation>yes</translation>
    </message>
</context>
</TS>
