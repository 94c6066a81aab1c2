<pml>
<head>
    <title>Message</title>
    <link type="text/pss" href="menu.pss"/>
</head>
<body id="popup" class="popup">
    <div class="popup_panel">
        <div id="message"></div>
        <!-- The box's only control holds the focus from the start, so Enter closes it. -->
        <button id="button" onclick="goto main_menu" autofocus>OK</button>
    </div>
</body>
</pml>
