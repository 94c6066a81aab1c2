<pml>
<head>
    <title>New settler</title>
    <link type="text/pss" href="menu.pss"/>
</head>
<body id="new_profile" class="menu">
    <div class="title">Relentless<br/>Prairie Settler</div>
    <div class="rule"></div>
    <p>Welcome to the frontier, settler.<br/>What is your name?</p>
    <input id="player_name" type="text" maxlength="1024" autofocus/>
    <button id="begin" onclick="savename player_name; goto main_menu">Begin</button>
    <div class="hint">Type your name, then Down and Enter</div>
</body>
</pml>
