<pml>
<head>
    <title>Main menu</title>
    <link type="text/pss" href="menu.pss"/>
    <style>
        /* Four buttons in the room the other menus give three: the panel is no taller than
           theirs, and the demonstration's planet still shows below it. */
        #main_menu .subtitle { margin-bottom: 12px; }
        #main_menu button { margin-top: 6px; padding: 8px 0 8px 0; }
        #main_menu .hint { margin-top: 16px; }
    </style>
</head>
<body id="main_menu" class="menu" onload="bg_show">
    <div class="title">Relentless<br/>Prairie Settler</div>
    <div class="rule"></div>
    <div class="subtitle">Farm, herd and raise a family among the stars</div>
    <button id="play" onclick="bg_hide; goto game">Play</button>
    <button id="scores" onclick="fetchscores">High scores</button>
    <button id="rename" onclick="goto new_profile">Change settler</button>
    <button id="quit" onclick="exit">Quit</button>
    <div class="hint">Up and Down choose, Enter confirms</div>
</body>
</pml>
