<pml>
<head>
    <title>Message</title>
    <link type="text/pss" href="menu.pss"/>
</head>
<body id="popup" class="popup">
    <div id="message"></div>
    <button id="button" onclick="goto main_menu">OK</button>
</body>
</pml>
