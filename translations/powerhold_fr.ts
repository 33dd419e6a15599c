<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>ChallengeFigures</name>
    <message>
        <source>Time Rowed: %02d:%02d</source>
        <translation>Durée&#xa0;: %02d:%02d</translation>
    </message>
    <message>
        <source>Time Rowed: %d:%02d:%02d</source>
        <translation>Durée&#xa0;: %d:%02d:%02d</translation>
    </message>
    <message>
        <source>Meters Rowed: %d</source>
        <translation>Distance&#xa0;: %d m</translation>
    </message>
    <message>
        <source>Calories Burned: %d</source>
        <translation>Calories&#xa0;: %d</translation>
    </message>
</context>
<context>
    <name>ConfigChallengeDialog</name>
    <message>
        <source>T5 Powerhold</source>
        <translation>T5 Powerhold</translation>
    </message>
    <message>
        <source>Tarvelo Powerhold</source>
        <translation>Tarvelo Powerhold</translation>
    </message>
    <message>
        <source>To begin, enter your weight:</source>
        <translation>Entrez votre poids&#xa0;:</translation>
    </message>
    <message>
        <source>lbs.</source>
        <translation>lb</translation>
    </message>
    <message>
        <source>120</source>
        <translation>120</translation>
    </message>
    <message>
        <source>Watts</source>
        <translation>watts</translation>
    </message>
    <message>
        <source>Custom Challenge</source>
        <translation>Défi au choix</translation>
    </message>
    <message>
        <source>80 Watts</source>
        <translation>80 watts</translation>
    </message>
    <message>
        <source>Start!</source>
        <translation>Partez&#xa0;!</translation>
    </message>
</context>
<context>
    <name>DebugLogChoice</name>
    <message>
        <source>%1 is the recording being played back; a debug log written there would replace it. Choose another file for the debug log.</source>
        <translation>%1 est l’enregistrement en cours de lecture&#xa0;; un journal de débogage écrit à cet endroit le remplacerait. Choisissez un autre fichier pour le journal de débogage.</translation>
    </message>
    <message>
        <source>The debug log %1 cannot be opened: %2. The game goes on without a debug log.</source>
        <translation>Impossible d’ouvrir le journal de débogage %1&#xa0;: %2. Le jeu continue sans journal de débogage.</translation>
    </message>
</context>
<context>
    <name>PowerholdDialog</name>
    <message>
        <source>T5 Powerhold</source>
        <translation>T5 Powerhold</translation>
    </message>
    <message>
        <source>Time Rowed: 00:00</source>
        <translation>Durée&#xa0;: 00:00</translation>
    </message>
    <message>
        <source>Meters Rowed: 0</source>
        <translation>Distance&#xa0;: 0 m</translation>
    </message>
    <message>
        <source>Calories Burned: 0</source>
        <translation>Calories&#xa0;: 0</translation>
    </message>
    <message>
        <source>Current Watts:</source>
        <translation>Watts actuels&#xa0;:</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source> (virtual erg)</source>
        <translation> (ergomètre virtuel)</translation>
    </message>
    <message>
        <source> (simulated rower)</source>
        <translation> (rameur simulé)</translation>
    </message>
    <message>
        <source>Row as long as you can without dropping below %d Watts.  Once the watt meter drops into the red, the challenge is over. Good Luck!</source>
        <translation>Ramez aussi longtemps que possible sans descendre sous %d watts.  Dès que le wattmètre passe dans le rouge, le défi est terminé. Bonne chance&#xa0;!</translation>
    </message>
    <message>
        <source>Log File</source>
        <translation>Fichier journal</translation>
    </message>
    <message>
        <source>HTML Files (*.html)</source>
        <translation>Fichiers HTML (*.html)</translation>
    </message>
    <message>
        <source>Rowing monitor</source>
        <translation>Console du rameur</translation>
    </message>
    <message>
        <source>Time Rowed:</source>
        <translation>Durée&#xa0;:</translation>
    </message>
    <message>
        <source>Meters Rowed:</source>
        <translation>Distance&#xa0;:</translation>
    </message>
    <message>
        <source>Calories Burned:</source>
        <translation>Calories&#xa0;:</translation>
    </message>
    <message>
        <source>Current power in watts</source>
        <translation>Puissance actuelle en watts</translation>
    </message>
</context>
<context>
    <name>ScreenAwake</name>
    <message>
        <source>A rowing challenge is running</source>
        <translation>Un défi d’aviron est en cours</translation>
    </message>
</context>
<context>
    <name>StartChallengeDialog</name>
    <message>
        <source>T5 Powerhold</source>
        <translation>T5 Powerhold</translation>
    </message>
    <message>
        <source>Tarvelo Powerhold</source>
        <translation>Tarvelo Powerhold</translation>
    </message>
    <message>
        <source>Row as long as you can without dropping below the watt level you set.  Once the watt meter drops into the red, the challenge is over. Good Luck!</source>
        <translation>Ramez aussi longtemps que possible sans descendre sous la puissance choisie.  Dès que le wattmètre passe dans le rouge, le défi est terminé. Bonne chance&#xa0;!</translation>
    </message>
</context>
<context>
    <name>SummaryDialog</name>
    <message>
        <source>T5 Powerhold</source>
        <translation>T5 Powerhold</translation>
    </message>
    <message>
        <source>Challenge is Over!</source>
        <translation>Défi terminé&#xa0;!</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Rejouer</translation>
    </message>
    <message>
        <source>Your Stats:</source>
        <translation>Bilan&#xa0;:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Time Rowed: 19:16</source>
        <translation>Durée&#xa0;: 19:16</translation>
    </message>
    <message>
        <source>Meters Rowed: 2597</source>
        <translation>Distance&#xa0;: 2597 m</translation>
    </message>
    <message>
        <source>Calories Burned: 317</source>
        <translation>Calories&#xa0;: 317</translation>
    </message>
</context>
<context>
    <name>VirtualErg</name>
    <message>
        <source>Virtual Erg</source>
        <translation>Ergomètre virtuel</translation>
    </message>
    <message>
        <source>V-Erg % Power</source>
        <translation>Puissance en&#xa0;%</translation>
    </message>
</context>
<context>
    <name>WattMeter</name>
    <message>
        <source>%d Watts</source>
        <translation>%d watts</translation>
    </message>
    <message>
        <source>0 Watts</source>
        <translation>0 watt</translation>
    </message>
    <message>
        <source>400 Watts</source>
        <translation>400 watts</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Puissance</translation>
    </message>
</context>
</TS>
