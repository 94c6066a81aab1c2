<pml>
<head>
    <title>Paused</title>
    <link type="text/pss" href="menu.pss"/>
</head>
<body id="pause" class="screen" onload="pause">
    <div id="panel" class="menu">
        <div class="title">Paused</div>
        <div class="rule"></div>
        <div class="subtitle">The prairie waits for you</div>
        <button id="resume" onclick="unpause; close">Resume</button>
        <button id="leave" onclick="unpause; close game; bg_show; goto main_menu">Quit to menu</button>
        <div class="hint">Up and Down choose, Enter confirms</div>
    </div>
</body>
</pml>
