<pml>
<head>
    <title>Game</title>
    <link type="text/pss" href="hud.pss"/>
</head>
<body id="game">
    <game autofocus/>
    <div id="to_do"></div>
    <div id="context_help"></div>
    <div id="tooltip"></div>
    <div id="child_counter"><div id="child_counter_contents"></div></div>
</body>
</pml>
