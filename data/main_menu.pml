<pml>
<head>
    <title>Main menu</title>
    <link type="text/pss" href="menu.pss"/>
</head>
<body id="main_menu" class="menu" onload="bg_show">
    <div class="title">Relentless<br/>Prairie Settler</div>
    <div class="rule"></div>
    <div class="subtitle">Farm, herd and raise a family among the stars</div>
    <button id="play" onclick="bg_hide; goto game">Play</button>
    <button id="rename" onclick="goto new_profile">Change settler</button>
    <button id="quit" onclick="exit">Quit</button>
    <div class="hint">Up and Down choose, Enter confirms</div>
</body>
</pml>
