<pml>
<head>
    <title>High scores</title>
    <link type="text/pss" href="menu.pss"/>
    <style>
        /* Wider than the other menus, for a table of five columns; 212 + (552 + 48) / 2 = 512,
           the centre line of the menus. The server's table fills "scores", which scrolls
           with the wheel when it is longer than the panel. */
        #high_scores { left: 212px; width: 552px; }
        #scores { height: 330px; overflow: auto; margin-bottom: 6px; }
        table { width: 100%; }
        th { padding: 4px 6px 6px 6px; font-size: 14px; color: #f3d98b; }
        td { padding: 4px 6px 4px 6px; font-size: 15px; }
        .name { text-align: left; }
        /* The rows of the player asking: the server marks them. */
        tr.mine td { background-color: #6b5520; color: white; }
        .empty { margin-top: 40px; color: #9fb0d6; }
    </style>
</head>
<body id="high_scores" class="menu">
    <div class="title">High scores</div>
    <div class="rule"></div>
    <div id="scores"></div>
    <button id="back" onclick="goto main_menu">Back</button>
</body>
</pml>
